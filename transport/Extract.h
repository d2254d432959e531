// Transport input extraction member of the root object.
#pragma once

class Extract {
 public:
  void ExtractFirst() {}
};
