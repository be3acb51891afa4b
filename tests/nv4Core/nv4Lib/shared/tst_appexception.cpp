/*
 * Checks which Russian texts the exception classes give for an error type or code, and that an
 * exception stored in a future reaches its handler with its concrete type and texts intact. The
 * message tests are table-driven: a _data method fills the rows, and the slot of the same name
 * runs once per row. The future tests build a failed QPromise by hand and read it back through
 * chain(). No database is opened, since the QSqlError values are made in memory.
 */
#include <QFuture>
#include <QPromise>
#include <QTest>

#include "shared/futurechain.h"
#include "shared/appexception.h"

class TstAppException : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dbMessages_data();
    void dbMessages();
    void nvMessages_data();
    void nvMessages();
    void baseTexts();
    void textExceptionThroughFuture();
    void dbExceptionKeepsTypeThroughFuture();
    void cloneAndRaiseKeepConcreteType();
};

void TstAppException::dbMessages_data()
{
    // The type travels through the table as an int, and dbMessages() casts it back to
    // QSqlError::ErrorType.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << int(QSqlError::NoError) << QStringLiteral("Неизвестная ошибка базы данных");
    QTest::newRow("connection") << int(QSqlError::ConnectionError) << QStringLiteral("Ошибка подключения к базе данных");
    QTest::newRow("statement") << int(QSqlError::StatementError) << QStringLiteral("Синтаксическая ошибка SQL");
    QTest::newRow("transaction") << int(QSqlError::TransactionError) << QStringLiteral("Ошибка транзакции");
    // UnknownError shares the text of ConnectionError; the "unknown database error" text is
    // expected for NoError.
    QTest::newRow("unknown") << int(QSqlError::UnknownError) << QStringLiteral("Ошибка подключения к базе данных");
}

void TstAppException::dbMessages()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    DBException e(QSqlError(QStringLiteral("drv"), QStringLiteral("db"), QSqlError::ErrorType(type)));
    QCOMPARE(e.message(), message);
    // A substring check holds whether or not the driver text "drv" is joined to the database text.
    // The NoError row is left out of it.
    if (type != QSqlError::NoError)
        QVERIFY(e.description().contains(QStringLiteral("db")));

    // A default QSqlError has the type NoError, so it gets the text of the "none" row. The braces
    // matter: with parentheses the line would declare a function.
    DBException empty{QSqlError()};
    QCOMPARE(empty.message(), QStringLiteral("Неизвестная ошибка базы данных"));
    QCOMPARE(empty.description(), QString());
}

void TstAppException::nvMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << 0 << QStringLiteral("Не удалось найти строку");
    QTest::newRow("1") << 1 << QStringLiteral("Смена открыта больше чем 24 часа");
    QTest::newRow("2") << 2 << QStringLiteral("Неизвестная бизнес ошибка");
    QTest::newRow("3") << 3 << QStringLiteral("ККТ не выбран");
    QTest::newRow("4") << 4 << QStringLiteral("Ошибка ККТ");
    // Codes 2, 5 and -7 share the fallback text: one lies among the codes with their own text, one
    // above them and one below.
    QTest::newRow("5") << 5 << QStringLiteral("Неизвестная бизнес ошибка");
    QTest::newRow("-7") << -7 << QStringLiteral("Неизвестная бизнес ошибка");
}

void TstAppException::nvMessages()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    NVException e(code);
    QCOMPARE(e.message(), message);
    // The number is kept as given even when the text falls back: -7 stays -7.
    QCOMPARE(e.code(), code);
    QCOMPARE(e.description(), QString());
}

void TstAppException::baseTexts()
{
    AppException e;
    QCOMPARE(e.message(), QStringLiteral("Неизвестная ошибка"));
    QCOMPARE(e.description(), QString());
}

void TstAppException::textExceptionThroughFuture()
{
    QPromise<int> p;
    QFuture<int> f = p.future();
    p.start();
    // The temporary exception is gone after this statement, so the future has to hold its own
    // copy.
    p.setException(TextException(QString(), QString()));
    p.finish();

    // The exception carries empty texts, so the variables start as "unset"; otherwise a handler
    // that never ran would look like one that passed the texts on.
    QString seen = QStringLiteral("unset");
    QString desc = QStringLiteral("unset");
    auto handled = chain(f).onFailed([&](const AppException &e) {
        seen = e.message();
        desc = e.description();
        return -1;
    });
    // result() would rethrow if the handler had not matched, so -1 also shows that the failure was
    // turned into a value.
    QCOMPARE(handled.result(), -1);
    QCOMPARE(seen, QString());
    QCOMPARE(desc, QString());
}

void TstAppException::dbExceptionKeepsTypeThroughFuture()
{
    QPromise<int> p;
    QFuture<int> f = p.future();
    p.start();
    p.setException(DBException(QSqlError(QStringLiteral("drv"), QStringLiteral("no such table: x"),
                                         QSqlError::StatementError)));
    p.finish();

    bool wasDb = false;
    QString desc;
    chain(f).onFailed([&](const AppException &e) {
        // The cast gives null if the exception was sliced to AppException on its way through the
        // future.
        wasDb = dynamic_cast<const DBException *>(&e) != nullptr;
        desc = e.description();
        return 0;
    }).waitForFinished();
    QVERIFY(wasDb);
    QVERIFY(desc.contains(QStringLiteral("no such table: x")));
}

void TstAppException::cloneAndRaiseKeepConcreteType()
{
    const NVException original(NVException::KktNotSelected);
    // clone() hands over a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<AppException> copy(original.clone());
    // QVERIFY leaves the slot when the cast gives null, so the static_cast below is reached only
    // with a real NVException.
    QVERIFY(dynamic_cast<NVException *>(copy.get()));
    QCOMPARE(static_cast<NVException *>(copy.get())->code(), 3);
    try {
        // Called through the base pointer, raise() still has to throw an NVException; a plain
        // AppException would slip past the catch below.
        copy->raise();
        QFAIL("raise() did not throw");
    } catch (const NVException &e) {
        QCOMPARE(e.message(), QStringLiteral("ККТ не выбран"));
    }

    const TextException text(QStringLiteral("m"), QStringLiteral("d"));
    try {
        text.raise();
    } catch (const AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("m"));
        QCOMPARE(e.description(), QStringLiteral("d"));
    }
}

// The tests need only a QCoreApplication. The .moc include is required because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstAppException)
#include "tst_appexception.moc"
