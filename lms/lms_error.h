#pragma once

#include "base/failure.h"

// A submissions zip, worksheet or gradebook that cannot be read, matched or written.
class LmsError : public Failure
{
public:
    using Failure::Failure;
};
