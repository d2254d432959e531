// Element search tree of the transport set-up.
#pragma once

class BaseTree {};

// Root node of the tree; children arrive with the tree build.
class OctTree : public BaseTree {};
