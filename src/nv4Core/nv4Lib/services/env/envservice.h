#pragma once

#include "services/db/messagepresenter.h"
#include "services/iservice.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

class AppEnv;

// Turns the `config` table into the session environment's variables.
//
// run() reads every row and writes the variables whose value differs; on its
// first successful run it also applies the command-line switches and gives
// the terminal the machine's unique id when it has no uuid. A database
// failure is logged and shown in a message box (through a replaceable
// presenter), and the next run tries again, switches included.
//
// Further: the environment side of the hidden service menu
// (applySecretMenuSettings), a reset of the download watermark
// (resetLastUpdate) and the re-read of the general shift or the selected
// order after the synchronisation changed them (updateEnvEntities).
class ENVService : public IService
{
    Q_OBJECT
public:
    explicit ENVService(AppEnv *env, QObject *parent = nullptr);
    ~ENVService() override;

    // Replaces the presenter of the database error message.
    void setMessagePresenter(std::shared_ptr<IMessagePresenter> presenter);
    // The arguments the switches are read from (position 0 is the program);
    // the application's own when none are set.
    void setArguments(const QStringList &arguments);

    // True until the first run that read the table without an error.
    bool isFirstRun() const { return m_firstRun; }

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Re-reads the general shift ("shift") or the selected order ("order")
    // from its table and replaces the variable when the row is another state
    // of it; other names do nothing. Returns at once.
    void updateEnvEntities(QString table);
    // The hidden menu's keys "ignoreSslError", "useHttps", "lvlPushLog",
    // "isFullscreen", "useVirtualKeyboard" and "useMockMode", each only when
    // present; nothing is written to the table.
    void applySecretMenuSettings(QJsonObject args);
    // Sets the download watermark to 0 (the table's row is not touched).
    void resetLastUpdate();

private:
    void readTable();
    void applySwitches();

    AppEnv *m_env;
    bool m_firstRun = true;
    std::optional<QStringList> m_arguments;
    std::shared_ptr<IMessagePresenter> m_presenter;
};
