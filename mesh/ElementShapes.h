// Element shape classes of the finite-element geometry. The root object owns
// at most one object of each; only their existence is needed so far.
#pragma once

class EightNode {};
class SixNode {};
class FourNode {};
class TenNode {};
class ThreeBound {};
class FourBound {};
