#pragma once

#include "base/VarnexError.h"

// A failure of the database or of the store's access to it: the database's own text, or a
// statement the store could not run; either may name the database's files and the statement. As
// opposed to a refusal worded by the program: a caller that passes failures on to someone else
// can tell the two apart.
class DatabaseError : public VarnexError
{
public:
    using VarnexError::VarnexError;
};
