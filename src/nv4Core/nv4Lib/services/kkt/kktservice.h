#pragma once

#include "services/kkt/kktabstractservice.h"

#include <QJSValue>

class AppEnv;

namespace Kkt {

// The fiscal-register service. Until the register layer is built its list of
// registers is empty, so it answers as the service does for a register that
// is not in the list: exec() fails with "ККТ не выбран", and the settings-page
// operations call back with their failure text and "ККТ не найден" (or
// "Устройство не найдено"). Nothing is loaded by run().
class Service : public AbstractService
{
    Q_OBJECT
public:
    explicit Service(AppEnv *env, QObject *parent = nullptr);

    IFactory *getKktFactory() override;
    int kktCount() const override;
    QFuture<QJsonObject> exec(const QString &legalEntityUuid, const QSharedPointer<ITask> &task) override;

public Q_SLOTS:
    void run() override;
    void stop() override;
    void closeKktShift(QString uuid, QJSValue cb);
    void openKKtShift(QString uuid, QJSValue cb);
    void ofdDiagnostics(QString uuid, QJSValue cb);
    void xReport(QString uuid, QJSValue cb);
    void syncDateTime(QString uuid, QJSValue cb);
    void massOperation(QString uuid, QJSValue cb);
    void edit(QString uuid, QJSValue cb);
    void add();
    // The editor holds no valid register, so the callback is not called.
    void save(bool needCheck, QJSValue cb);
    void remove(QString uuid, QJSValue cb);
    void stopUpdateSettings();
    void repeatTaskByUuid(QString uuid, QJSValue cb);

private:
    AppEnv *m_env;
};

} // namespace Kkt

using KktService = Kkt::Service;
