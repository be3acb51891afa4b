#pragma once

#include <QException>
#include <QSqlError>
#include <QString>

// Root of every error that travels through the system's futures.
// message() is the short user text, description() the technical detail.
class AppException : public QException
{
public:
    AppException() = default;
    ~AppException() override = default;

    void raise() const override { throw *this; }
    AppException *clone() const override { return new AppException(*this); }

    virtual QString message() const;
    virtual QString description() const;
};

// A database failure, carrying the driver's error.
class DBException : public AppException
{
public:
    explicit DBException(const QSqlError &error = QSqlError());

    void raise() const override { throw *this; }
    DBException *clone() const override { return new DBException(*this); }

    QString message() const override;
    QString description() const override;

    const QSqlError &error() const { return m_error; }

private:
    QSqlError m_error;
};

// A business error identified by a code.
class NVException : public AppException
{
public:
    enum NVError : qint32 {
        RowNotFound = 0,
        ShiftLongerThan24Hours = 1,
        KktNotSelected = 3,
        KktError = 4,
    };

    explicit NVException(qint32 code);

    void raise() const override { throw *this; }
    NVException *clone() const override { return new NVException(*this); }

    qint32 code() const { return m_code; }
    QString message() const override;
    QString description() const override;

private:
    qint32 m_code;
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
