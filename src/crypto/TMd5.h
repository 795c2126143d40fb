#pragma once

#include "crypto/THash.h"

// MD5, 128-bit digest.
class TMd5 : public THash {
public:
    TMd5();
    int HashSize() const override { return 128; }
};
