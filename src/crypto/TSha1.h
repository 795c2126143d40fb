#pragma once

#include "crypto/THash.h"

// SHA-1, 160-bit digest.
class TSha1 : public THash {
public:
    TSha1();
    int HashSize() const override { return 160; }
};
