#pragma once

#include "services/iservice.h"

// Barcode scanners: an inert service.
class ScanService : public IService
{
    Q_OBJECT
public:
    explicit ScanService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
};
