# Precompiled headers: the Qt and standard headers that nearly every source
# of the core library, the program and the Qt tests parses. Only headers
# from outside the project belong here, so that a change to our own headers
# never rebuilds a precompiled header.
set(NV_PCH_CORE_HEADERS
  <memory> <functional> <atomic> <utility> <optional>
  <QString> <QStringList> <QList> <QHash> <QMap> <QSet> <QByteArray>
  <QVariant> <QVariantList> <QVariantMap> <QObject> <QMetaType> <QPointer>
  <QSharedPointer> <QCoreApplication> <QThread> <QThreadPool> <QTimer>
  <QDateTime> <QUrl> <QUuid>
  <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue>
  <QFuture> <QPromise> <QtConcurrent/QtConcurrentRun>
  <QSqlDatabase> <QSqlQuery> <QSqlRecord> <QSqlError>
  <QAbstractListModel> <QJSValue> <QJSEngine>
  <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>)
# The base library and the fiscal-register library: Qt Core and Network only.
set(NV_PCH_BASE_HEADERS
  <memory> <functional> <atomic> <utility> <optional>
  <QString> <QStringList> <QList> <QHash> <QMap> <QSet> <QByteArray>
  <QVariant> <QVariantList> <QVariantMap> <QObject> <QMetaType> <QPointer>
  <QSharedPointer> <QCoreApplication> <QThread> <QThreadPool> <QTimer>
  <QDateTime> <QUrl> <QUuid>
  <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue>
  <QFuture> <QPromise> <QtConcurrent/QtConcurrentRun>
  <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>)
# The program's sources add Qt Quick and QML.
set(NV_PCH_APP_HEADERS ${NV_PCH_CORE_HEADERS}
  <QQmlEngine> <QQmlContext> <QQuickItem> <QGuiApplication>)
# The Qt tests add Qt Test.
set(NV_PCH_TEST_HEADERS <QTest> <QSignalSpy> <QTemporaryDir>)
