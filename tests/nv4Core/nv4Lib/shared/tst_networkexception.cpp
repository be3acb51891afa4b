/*
 * Checks the texts, codes and fields of NetworkException and NVAPIException, and that both keep
 * their real type when they travel through futures. Two tables fix the message for a network error
 * number and for the code in a JSON reply; a third covers the description taken from that reply.
 * The last two tests throw the exceptions through QtConcurrent, a QPromise with chain(), and
 * clone() with raise(), then look at which handler catches them. NVAPIException must be catchable
 * as NetworkException and reachable through AppException, and the message tables rely on its
 * fallback to the network text.
 */
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPromise>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "shared/futurechain.h"
#include "shared/networkexception.h"

// Qt Test runs the private slots as tests and treats a slot whose name ends in _data as the row
// supplier of the slot with the same stem. Renaming one of a pair without the other leaves the
// test without its rows.
class TstNetworkException : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void networkTexts_data();
    void networkTexts();
    void apiCodesAndTexts_data();
    void apiCodesAndTexts();
    void apiDescription_data();
    void apiDescription();
    void typeAndFieldsSurviveFutures();
    void caughtByTheFamilyBase();
};

// Rows are compared character by character, so punctuation, letter case and look-alike letters in
// these texts count. A change of wording in the exception class has to be repeated here.
void TstNetworkException::networkTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The first letter is the Latin C, joined on separately because it looks the same as the
    // Cyrillic one in the rest of the word. Retyping the text in Cyrillic only would make the
    // comparison fail.
    QTest::newRow("1 latin C") << 1 << QString(QChar(u'C')) + QStringLiteral("ервер отказал в подключении");
    QTest::newRow("2 latin C") << 2 << QString(QChar(u'C')) + QStringLiteral("ервер преждевременно разорвал соединение");
    QTest::newRow("3") << 3 << QStringLiteral("Имя хоста не найдено");
    QTest::newRow("4") << 4 << QStringLiteral("Время ожидания подключения к серверу истекло");
    QTest::newRow("5") << 5 << QStringLiteral("Запрос был отменен");
    QTest::newRow("6") << 6 << QStringLiteral("Не удалось установить связь по протоколу SSL/TLS");
    QTest::newRow("7") << 7 << QStringLiteral("Соединение было прервано из-за отключения от сети");
    // Codes 7 and 8 share one text, so the message alone can't tell them apart; errorCode() can.
    QTest::newRow("8") << 8 << QStringLiteral("Соединение было прервано из-за отключения от сети");
    QTest::newRow("9") << 9 << QStringLiteral("Запрос в настоящее время запрещен из-за политики платформы");
    QTest::newRow("10") << 10 << QStringLiteral("Слишком много перенаправлений");
    QTest::newRow("11") << 11 << QStringLiteral("При отслеживании перенаправлений API сетевого доступа обнаружил перенаправление с зашифрованного протокола (https) на незашифрованный (http)");
    QTest::newRow("101") << 101 << QStringLiteral("В подключении к прокси-серверу было отказано");
    QTest::newRow("102") << 102 << QStringLiteral("Прокси-сервер преждевременно разорвал соединение");
    QTest::newRow("103") << 103 << QStringLiteral("Имя прокси-сервера не было найдено");
    // The trailing comma belongs to the expected text.
    QTest::newRow("104 comma") << 104 << QStringLiteral("Время ожидания подключения к прокси-серверу истекло,");
    QTest::newRow("105") << 105 << QStringLiteral("Прокси-сервер требует аутентификации для выполнения запроса");
    QTest::newRow("199") << 199 << QStringLiteral("Неизвестная ошибка прокси");
    QTest::newRow("201") << 201 << QStringLiteral("Требуется авторизация");
    QTest::newRow("202") << 202 << QStringLiteral("Запрошенная операция с удаленным контентом запрещена");
    QTest::newRow("203") << 203 << QStringLiteral("Контент не был найден на сервере");
    QTest::newRow("204") << 204 << QStringLiteral("Требуется аутентификация");
    QTest::newRow("205") << 205 << QStringLiteral("Запрос не удалось отправить повторно");
    QTest::newRow("206") << 206 << QStringLiteral("Запрос не удалось выполнить из-за конфликта с текущим состоянием ресурса.");
    QTest::newRow("207 lower case") << 207 << QStringLiteral("запрошенный ресурс больше не доступен на сервере");
    QTest::newRow("299") << 299 << QStringLiteral("Неизвестная ошибка запроса");
    QTest::newRow("301") << 301 << QStringLiteral("Неизвестный протокол");
    // The 1 in parentheses matches the second constructor argument that networkTexts() passes, so
    // another value there would call for another text here.
    QTest::newRow("302 with detail") << 302 << QStringLiteral("Операция невалидна на уровне протокола (1)");
    QTest::newRow("399") << 399 << QStringLiteral("Ошибка протокола");
    QTest::newRow("401") << 401 << QStringLiteral("Внутрення ошибка сервера");
    QTest::newRow("402") << 402 << QStringLiteral("Сервер не поддерживает функциональность, необходимую для выполнения запроса.");
    QTest::newRow("403") << 403 << QStringLiteral("В данный момент сервер не может обработать запрос.");
    QTest::newRow("499") << 499 << QStringLiteral("Неизвестная ошибка сервера");
    // 5001 and 5002 lie outside the QNetworkReply::NetworkError values, which is why the test
    // builds its argument as NetworkException::CustomError.
    QTest::newRow("5001") << 5001 << QStringLiteral("Неизвестный тип данных от сервера");
    QTest::newRow("5002") << 5002 << QStringLiteral("Неудалось разобрать ответ от сервера");
    // Numbers without a text of their own, here 0, 99 and -1, all end in the same general text.
    QTest::newRow("0") << 0 << QStringLiteral("Неизвестная ошибка сети");
    QTest::newRow("99") << 99 << QStringLiteral("Неизвестная ошибка сети");
    QTest::newRow("-1") << -1 << QStringLiteral("Неизвестная ошибка сети");
}

void TstNetworkException::networkTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The cast lets a row carry a number that is no named enumerator, such as -1. The empty object
    // stands for a reply with no body, so description() must come back empty.
    const NetworkException e(NetworkException::CustomError(code), 1, QJsonObject());
    QCOMPARE(e.message(), text);
    QCOMPARE(e.description(), QString());
    QCOMPARE(e.errorCode(), code);
}

// The message is chosen in two steps: a known API code decides it, otherwise the network error
// does. With code 1003 and error 302 the API text wins; with code 1010 and error 302 the text of
// 302 is used.
void TstNetworkException::apiCodesAndTexts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("networkError");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const int http400 = QNetworkReply::ProtocolInvalidOperationError; // 302
    const int http500 = QNetworkReply::InternalServerError;           // 401
    const QString invalid = QStringLiteral("Операция невалидна на уровне протокола (1)");
    QTest::newRow("1001") << QByteArray(R"({"code":1001})") << http400 << 1001 << QStringLiteral("Требуется uuid");
    QTest::newRow("1002") << QByteArray(R"({"code":1002})") << http400 << 1002 << QStringLiteral("Запрос на регистрацию уже отправлен");
    QTest::newRow("1003") << QByteArray(R"({"code":1003})") << http400 << 1003 << QStringLiteral("Терминал с таким uuid уже зарегистрирован в системе");
    QTest::newRow("1004") << QByteArray(R"({"code":1004})") << http400 << 1004 << QStringLiteral("X-App требуется в заголовке");
    QTest::newRow("1005") << QByteArray(R"({"code":1005})") << http400 << 1005 << QStringLiteral("X-Version-Name требуется в заголовке");
    QTest::newRow("1006") << QByteArray(R"({"code":1006})") << http400 << 1006 << QStringLiteral("X-Version-Code требуется в заголовке");
    QTest::newRow("1007") << QByteArray(R"({"code":1007})") << http400 << 1007 << QStringLiteral("Версия программы устарела, обновите программу");
    // 1008 has the text of 1003 but keeps its own number in code().
    QTest::newRow("1008 as 1003") << QByteArray(R"({"code":1008})") << http400 << 1008 << QStringLiteral("Терминал с таким uuid уже зарегистрирован в системе");
    QTest::newRow("1010 network text") << QByteArray(R"({"code":1010})") << http400 << 1010 << invalid;
    // This row uses error 401 instead of 302 to show that the fallback text follows the network
    // error and isn't fixed.
    QTest::newRow("1000 network text") << QByteArray(R"({"code":1000})") << http500 << 1000 << QStringLiteral("Внутрення ошибка сервера");
    // A code that is present but null reads as 500, whereas a missing code, as in the next row,
    // reads as 0. The two cases must stay distinct.
    QTest::newRow("null code gives 500") << QByteArray(R"({"code":null})") << http400 << 500 << invalid;
    QTest::newRow("empty body") << QByteArray("{}") << http400 << 0 << invalid;
    // No conversion takes place: the string "1003" and the fraction 1003.5 both give 0, not 1003,
    // and the message falls back to the network text.
    QTest::newRow("string code") << QByteArray(R"({"code":"1003"})") << http400 << 0 << invalid;
    QTest::newRow("fraction") << QByteArray(R"({"code":1003.5})") << http400 << 0 << invalid;
    // Text that doesn't parse gives a null document, whose object() is empty, so it behaves like
    // the empty body and leaves code 0.
    QTest::newRow("not json") << QByteArray("<html>") << int(QNetworkReply::ConnectionRefusedError) << 0
                              << QString(QChar(u'C')) + QStringLiteral("ервер отказал в подключении");
}

void TstNetworkException::apiCodesAndTexts()
{
    QFETCH(QByteArray, body);
    QFETCH(int, networkError);
    QFETCH(int, code);
    QFETCH(QString, message);
    const NVAPIException e(networkError, QJsonDocument::fromJson(body).object());
    QCOMPARE(e.code(), code);
    QCOMPARE(e.message(), message);
    // errorCode() keeps the network error even when the API code has decided the message; code()
    // and errorCode() are separate numbers.
    QCOMPARE(e.errorCode(), networkError);
    // The constructor used here takes no detail, and 1 is what results. The "(1)" in the expected
    // text for 302 depends on it.
    QCOMPARE(e.detail(), 1);
    // body() stays empty even for rows with a JSON reply; the reply object is read through
    // replyBody(), as the futures test does.
    QVERIFY(e.body().isEmpty());
}

void TstNetworkException::apiDescription_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");
    QTest::newRow("string") << QByteArray(R"({"code":1002,"message":"wait for approval"})") << QStringLiteral("wait for approval");
    // Only a JSON string becomes the description. The number 42 gives an empty text, not "42",
    // just as null and a missing field do.
    QTest::newRow("number") << QByteArray(R"({"message":42})") << QString();
    QTest::newRow("null") << QByteArray(R"({"message":null})") << QString();
    QTest::newRow("missing") << QByteArray(R"({"code":1})") << QString();
}

void TstNetworkException::apiDescription()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, description);
    const NVAPIException e(QNetworkReply::ProtocolInvalidOperationError, QJsonDocument::fromJson(body).object());
    QCOMPARE(e.description(), description);
}

void TstNetworkException::typeAndFieldsSurviveFutures()
{
    const QJsonObject body{{QStringLiteral("code"), 1003}, {QStringLiteral("message"), QStringLiteral("dup")}};
    // The body is captured by value because the lambda runs on a pool thread. Qt stores the
    // exception it throws and rethrows it in waitForFinished(), so the original type must survive
    // that trip for the handler below to match.
    QFuture<int> api = QtConcurrent::run([body]() -> int { throw NVAPIException(302, body); });
    try {
        api.waitForFinished();
        QFAIL("no exception");
    } catch (const NVAPIException &e) {
        QCOMPARE(e.code(), 1003);
        QCOMPARE(e.replyBody(), body);
        QCOMPARE(e.description(), QStringLiteral("dup"));
        QCOMPARE(e.errorCode(), 302);
    }

    QFuture<int> net = QtConcurrent::run([]() -> int {
        throw NetworkException(NetworkException::CustomError(4), 1, QJsonObject());
    });
    // The handler for the derived type stands first, since a NetworkException handler would also
    // take an NVAPIException. The flag then proves that a plain NetworkException isn't mistaken
    // for the derived one.
    bool caughtApi = false;
    try {
        net.waitForFinished();
    } catch (const NVAPIException &) {
        caughtApi = true;
    } catch (const NetworkException &e) {
        QCOMPARE(e.errorCode(), 4);
        QCOMPARE(e.message(), QStringLiteral("Время ожидания подключения к серверу истекло"));
    }
    QVERIFY(!caughtApi);

    // A promise driven by hand must be started, given its exception and finished in this order;
    // the future isn't done until finish().
    QPromise<int> promise;
    promise.start();
    // Error 203 and code 1002 differ on purpose for the check: a handler that got the wrong field
    // or a sliced object couldn't yield 1002.
    promise.setException(NVAPIException(203, QJsonObject{{QStringLiteral("code"), 1002}}));
    promise.finish();
    // The onFailed handler is picked by its parameter type. Its return value becomes the future's
    // result, so result() returns 1002 instead of throwing.
    const int handled = chain(promise.future())
                            .onFailed([](const NVAPIException &e) { return e.code(); })
                            .result();
    QCOMPARE(handled, 1002);
}

void TstNetworkException::caughtByTheFamilyBase()
{
    // clone() returns a heap copy that the caller owns, hence the unique_ptr. Holding it as
    // AppException shows that the API text is still reached through the base class.
    std::unique_ptr<AppException> e(NVAPIException(302, QJsonObject{{QStringLiteral("code"), 1002}}).clone());
    QCOMPARE(e->message(), QStringLiteral("Запрос на регистрацию уже отправлен"));
    try {
        // raise() has to throw the object's real type. Caught by reference as NetworkException, it
        // must still pass the dynamic_cast; a raise() inherited from the base would throw only the
        // base part.
        e->raise();
    } catch (const NetworkException &n) {
        QCOMPARE(n.message(), QStringLiteral("Запрос на регистрацию уже отправлен"));
        QVERIFY(dynamic_cast<const NVAPIException *>(&n) != nullptr);
    }
}

// Runs the class with a QCoreApplication and no GUI. The moc include after it is needed because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstNetworkException)
#include "tst_networkexception.moc"
