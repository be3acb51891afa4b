#pragma once

#include <QHash>
#include <QJsonArray>
#include <QString>

#include "pages/ipage.h"

class BackSyncDBService;
class LocalSyncDBService;

// Controller of the login, loading and support screens: the table the
// server synchronisation is loading, the count of unsent changes, the
// account's, point's and terminal's identity and contacts, the computer's
// addresses, the version strings and the hidden service menu's values.
// Everything but the loading text, the addresses and the versions is read
// from the environment at the moment QML reads it; the controller only says
// which change of the environment announces new values.
class AuthPage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(QString loadingStatus READ loadingStatus NOTIFY loadingStatusChanged FINAL)
    Q_PROPERTY(int countUnsyncEntity READ countUnsyncEntity NOTIFY countUnsyncEntityChanged FINAL)
    Q_PROPERTY(QString logo READ logo NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString pointName READ pointName NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString terminalName READ terminalName NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString domain READ domain NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString partner READ partner NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString email READ email NOTIFY infoChanged FINAL)
    Q_PROPERTY(QString supportPhone READ supportPhone NOTIFY infoChanged FINAL)
    Q_PROPERTY(QJsonArray networkInfo READ networkInfo NOTIFY networkInfoChanged FINAL)
    Q_PROPERTY(QString shortVersionString READ shortVersionString NOTIFY shortVersionStringChanged FINAL)
    Q_PROPERTY(QString longVersionString READ longVersionString NOTIFY longVersionStringChanged FINAL)
    Q_PROPERTY(int lvlPushLog READ lvlPushLog NOTIFY infoChanged FINAL)
    Q_PROPERTY(bool useHttps READ useHttps NOTIFY infoChanged FINAL)
    Q_PROPERTY(bool ignoreSslErrors READ ignoreSslErrors NOTIFY infoChanged FINAL)
public:
    AuthPage(const AppEnv *env, const BackSyncDBService *syncService, const LocalSyncDBService *localSyncService,
             QObject *parent = nullptr);
    ~AuthPage() override;

    QString loadingStatus() const { return m_loadingStatus; }
    int countUnsyncEntity() const;
    QString logo() const;
    QString pointName() const;
    // "#support" while the terminal is logged in for technical support.
    QString terminalName() const;
    QString domain() const;
    QString partner() const;
    QString email() const;
    QString supportPhone() const;
    QJsonArray networkInfo() const { return m_networkInfo; }
    QString shortVersionString() const { return m_shortVersionString; }
    QString longVersionString() const { return m_longVersionString; }
    int lvlPushLog() const;
    bool useHttps() const;
    bool ignoreSslErrors() const;

public Q_SLOTS:
    void enabled() override;
    void disabled() override;

Q_SIGNALS:
    void countUnsyncEntityChanged();
    void infoChanged();
    // Never emitted: addresses and versions are fixed at construction.
    void networkInfoChanged();
    void shortVersionStringChanged();
    void longVersionStringChanged();
    void loadingStatusChanged();

private:
    // The text of a table the server synchronisation is loading (empty for
    // a table without one), announced also when it did not change.
    void onTableSyncing(const QString &table);

    QString m_loadingStatus;
    QJsonArray m_networkInfo;
    QString m_shortVersionString;
    QString m_longVersionString;
    const BackSyncDBService *m_syncService;
    const LocalSyncDBService *m_localSyncService;
    // The source text of each table's loading text.
    QHash<QString, const char *> m_tableTexts;
};
