// Members of the root object that the "durava.call" keyword reader fills.
#pragma once

struct CaseInputRecord {};
