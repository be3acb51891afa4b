#pragma once

// A register list that keeps its registers in memory only (no table): for
// the tests of what looks registers up in a list, such as the printers that
// print on a register.
//
//   printtest::MemoryKktList kkts;
//   auto *kkt = new kkttest::FakeKktDevice;  kkt->uuid = "k1";
//   kkts.add(kkt);                 // listed and wired; the list owns it
//   kkts.replace(other);           // `other` takes the row of its uuid

#include <QFuture>

#include "kkt/device/basefactory.h"

namespace printtest {

class MemoryKktList : public Kkt::BaseFactory
{
public:
    using Kkt::BaseFactory::BaseFactory;

    void add(Kkt::IDevice *device)
    {
        makeConnect(device);
        appendDevice(device);
    }
    bool replace(Kkt::IDevice *device)
    {
        makeConnect(device);
        return replaceDevice(device);
    }
    bool take(const QString &uuid) { return takeDevice(uuid); }

    // The rows show each register's uuid and name.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Kkt::IDevice *device = kkt(index.row());
        if (!device)
            return {};
        if (role == UuidRole)
            return device->uuid;
        if (role == NameRole)
            return device->name;
        return {};
    }

    QFuture<void> update() override { return QtFuture::makeReadyFuture(); }
    void updateStatus() override {}
    QFuture<Kkt::IDevice *> upsertInsert(Kkt::IDevice *device) override
    {
        appendDevice(device);
        return QtFuture::makeReadyFuture(device);
    }
    QFuture<Kkt::IDevice *> upsertyUpdate(Kkt::IDevice *device, int) override
    {
        replaceDevice(device);
        return QtFuture::makeReadyFuture(device);
    }
    QFuture<void> removeKkt(Kkt::IDevice *device, int) override
    {
        takeDevice(device->uuid);
        return QtFuture::makeReadyFuture();
    }
    void insertKktIntoSync(Kkt::IDevice *) override {}
};

} // namespace printtest
