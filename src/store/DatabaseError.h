#pragma once

#include "base/VarnexError.h"

// A failure that the database itself reported (its own text, which may name its files and the
// statement that failed), as opposed to a refusal worded by the program. A caller that passes
// failures on to someone else can tell the two apart.
class DatabaseError : public VarnexError
{
public:
    using VarnexError::VarnexError;
};
