#pragma once

#include <QByteArray>
#include <QException>

namespace futureerrors {

// Failures as the program's own are made: exceptions that a future carries
// across threads as they are. Two kinds, so that a handler of one can be
// shown to let the other pass.
template<int kind>
struct Error : QException
{
    explicit Error(const char *text)
        : text(text)
    {}
    const char *what() const noexcept override { return text.constData(); }
    void raise() const override { throw *this; }
    Error *clone() const override { return new Error(*this); }
    QByteArray text;
};
using OtherError = Error<1>;
using LogicError = Error<2>;

} // namespace futureerrors
