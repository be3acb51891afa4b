/*
 * Checks the texts that register and network exceptions give to the user, and that copies made by
 * clone() keep the concrete type and its values. The two table-driven tests take their rows from
 * the _data slot of the same name, which Qt Test runs first; the others build their exceptions on
 * the spot. No slot leaves anything behind for another.
 */
#include <QTest>

#include <memory>

#include "kkt/device/kktexception.h"
#include "kkt/shared/networkexception.h"

class TstKktException : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void taskFailedHasThreeLines();
    void cloneAndRaiseKeepValues();
    void textException();
    void networkTexts_data();
    void networkTexts();
    void networkCloneKeepsValues();
};

void TstKktException::texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    // Code -6 has no row: its text is built from the register's own code and message, which
    // taskFailedHasThreeLines() covers.
    QTest::newRow("-2") << -2 << "ККТ не выбран" << "Проверьте настройки ККТ";
    QTest::newRow("-3") << -3 << "ККТ не подключен" << "Проверьте ККТ";
    QTest::newRow("-4") << -4 << "Настройки ККТ не найдены" << "";
    QTest::newRow("-5") << -5 << "Не удалось запросить состояние ККТ" << "";
    QTest::newRow("-7") << -7 << "Неизвестная ошибка ККТ" << "";
    QTest::newRow("-8") << -8 << "Неизвестная ошибка ККТ" << "";
    QTest::newRow("-9") << -9 << "ККТ не поддерживает эту команду" << "";
    QTest::newRow("-10") << -10 << "Не найден пользователь ККТ" << "";
    // A number with no text of its own gets the same general message as -7 and -8, so an
    // unexpected code still reads as an error.
    QTest::newRow("42") << 42 << "Неизвестная ошибка ККТ" << "";
}

void TstKktException::texts()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, description);
    // The register code 1 and text "x" appear in no expected string: for these codes they must
    // stay out of the message.
    const KktException e(KktException::KktError(code), 1, QStringLiteral("x"));
    QCOMPARE(e.code(), code);
    QCOMPARE(e.message(), message);
    QCOMPARE(e.description(), description);
}

void TstKktException::taskFailedHasThreeLines()
{
    const KktException e(KktException::TaskFailed, 5, QStringLiteral("X"));
    // The match is exact, down to the space before each line break and the one after the first.
    QCOMPARE(e.message(), QStringLiteral("ККТ не смог выполнить задание \n Код ошибки: 5 \nX"));
    QCOMPARE(e.description(), QString());
}

void TstKktException::cloneAndRaiseKeepValues()
{
    const KktException e(KktException::TaskFailed, 17, QStringLiteral("бумага"));
    // clone() hands over ownership through a base pointer; the dynamic_cast below fails if the
    // copy was cut down to its base.
    std::unique_ptr<KktPrintingShared::AppException> clone(e.clone());
    auto *copy = dynamic_cast<KktException *>(clone.get());
    QVERIFY(copy);
    QCOMPARE(copy->code(), -6);
    QCOMPARE(copy->registerCode, 17);
    QCOMPARE(copy->registerMessage, QStringLiteral("бумага"));
    try {
        clone->raise();
        QFAIL("not raised");
    } catch (const KktPrintingShared::AppException &raised) {
        // A throw that lost the derived part would give the general text of the base class here.
        QCOMPARE(raised.message(), e.message());
    }
}

void TstKktException::textException()
{
    const KktPrintingShared::TextException e(QStringLiteral("Устройство не найдено"), QString());
    QCOMPARE(e.message(), QStringLiteral("Устройство не найдено"));
    QCOMPARE(e.description(), QString());
    QCOMPARE(KktPrintingShared::AppException().message(), QStringLiteral("Неизвестная ошибка"));
    std::unique_ptr<QException> clone(e.clone());
    QVERIFY(dynamic_cast<KktPrintingShared::TextException *>(clone.get()));
}

void TstKktException::networkTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("1") << 1 << "Cервер отказал в подключении";
    QTest::newRow("4") << 4 << "Время ожидания подключения к серверу истекло";
    QTest::newRow("104") << 104 << "Время ожидания подключения к прокси-серверу истекло,";
    // The numbers are QNetworkReply::NetworkError values; 0, 205 and 302 share one fallback text.
    QTest::newRow("0") << 0 << "Неизвестная ошибка сети";
    QTest::newRow("205") << 205 << "Неизвестная ошибка сети";
    QTest::newRow("302") << 302 << "Неизвестная ошибка сети";
    QTest::newRow("401") << 401 << "Внутрення ошибка сервера";
}

void TstKktException::networkTexts()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    const KktPrintingShared::NetworkException e(QNetworkReply::NetworkError(code), 1, {});
    QCOMPARE(e.message(), message);
    QCOMPARE(e.description(), QString());
}

void TstKktException::networkCloneKeepsValues()
{
    const KktPrintingShared::NetworkException e(QNetworkReply::TimeoutError, 7, QJsonObject{{"a", 1}});
    // Compiles without a cast because clone() returns the derived type.
    std::unique_ptr<KktPrintingShared::NetworkException> copy(e.clone());
    QCOMPARE(copy->error(), QNetworkReply::TimeoutError);
    // code() is the second constructor argument, separate from the Qt error that error() returns.
    QCOMPARE(copy->code(), 7);
    QCOMPARE(copy->body().value("a").toInt(), 1);
}

QTEST_APPLESS_MAIN(TstKktException)
#include "tst_kktexception.moc"
