#pragma once

#include <QException>
#include <QString>

// The fiscal-register and printing library's own exception family. It is not
// the core library's AppException: a handler of one never catches the other,
// so a chain that may see both attaches a failure handler for each.
namespace KktPrintingShared {

// Root of the library's errors that travel through futures. message() is the
// user text, description() the detail.
class AppException : public QException
{
public:
    AppException() = default;
    ~AppException() override = default;

    void raise() const override { throw *this; }
    AppException *clone() const override { return new AppException(*this); }

    // "Неизвестная ошибка".
    virtual QString message() const;
    // Empty.
    virtual QString description() const;
};

// A ready-made pair of texts.
class TextException : public AppException
{
public:
    TextException(const QString &message, const QString &description);

    void raise() const override { throw *this; }
    TextException *clone() const override { return new TextException(*this); }

    QString message() const override;
    QString description() const override;

private:
    QString m_message;
    QString m_description;
};

} // namespace KktPrintingShared
