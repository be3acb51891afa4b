#pragma once

#include "services/iservice.h"

#include <QJSValue>
#include <QString>

// Interface of the card-terminal service.
class IAcquiringService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

// Card terminals: an inert service. Every slot returns at once, callbacks are
// never called and no signal is emitted; the core still connects print() to
// the print service's acquiring-slip printing.
class AcquiringService : public IAcquiringService
{
    Q_OBJECT
public:
    explicit AcquiringService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void runActions(QString uuid, QString type, QJSValue cb);
    void callBack(QString code);
    void edit(QString uuid, QJSValue cb);
    void add();
    void save(QJSValue cb);
    void remove(QString uuid, QJSValue cb);

Q_SIGNALS:
    void pushMessage(QString action, int amount, QString body);
    void closeDialog();
    void pushCodeInput();
    void print(QString slip);
};
