#pragma once

#include "tarnek/devicecontext.h"
#include "tarnek/deviceproperties.h"
#include "tarnek/devicetables.h"
#include "tarnek/fdosenderservice.h"
#include "tarnek/nativefiscalprinter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// The device object of a Velkor register: it bundles the command set, the
// model-properties cache, the tables access and the thread that forwards
// fiscal documents to the fiscal data operator.
namespace tarnek {

class VelkorFiscalPrinter : public DeviceContext
{
public:
    explicit VelkorFiscalPrinter(std::unique_ptr<NativeFiscalPrinter> native);
    // A version 1 command set on "serial://COM1?timeout=30000&baudrate=115200", not connected.
    VelkorFiscalPrinter();
    ~VelkorFiscalPrinter() override;

    // The command set, reconnected first when the link is down and
    // reconnection is allowed.
    std::shared_ptr<NativeFiscalPrinter> &nativePrinter();
    DeviceTables *tables() const { return m_tables; }
    // Whether the register is still printing.
    bool isPrinting();

    std::uint64_t readTable8Field1() override;
    std::string operatorName() override;
    void setOperatorName(const std::string &text) override;
    std::string sysAdminName() override;
    void setSysAdminName(const std::string &text) override;
    bool checkState(int kind) override;
    std::string paymentTypeName(std::uint8_t n) override;
    void setPaymentTypeName(std::uint8_t n, const std::string &text) override;
    std::string taxName(std::uint8_t n) override;
    void setTaxName(std::uint8_t n, const std::string &text) override;
    std::uint64_t taxRate(std::uint8_t n) override;
    void setTaxRate(std::uint8_t n, std::uint16_t rate) override;
    std::uint8_t kind() const override { return 2; }
    void noOperation() override {}
    DeviceProperties &deviceProperties() override;
    const DeviceProperties &cachedProperties() const override { return m_properties; }
    bool startFdoSender(int intervalSeconds) override;
    void stopFdoSender() override;
    void setFdoSenderConfig(const FdoSenderConfig &config) override;
    FdoSenderConfig fdoSenderConfig() const override;
    std::string errorDescription(int code) override;
    void applyPassword() override;

private:
    // Short status until the register leaves submode 5 (printing), for at
    // most the protocol time-out; the last answer code.
    int waitForPrint();
    int openShiftAndWait();
    std::int64_t protocolTimeout();

    std::shared_ptr<NativeFiscalPrinter> m_native;
    DeviceProperties m_properties;
    std::unique_ptr<DeviceTables> m_tablesOwner;
    DeviceTables *m_tables;
    std::unordered_map<int, std::string> m_errorTexts;
    std::unique_ptr<FDOSenderService> m_fdoSender;
};

// The whole stack for a device URI, not connected. No transport for the URI:
// Exception 51 "can't parse url".
std::unique_ptr<DeviceContext> createFiscalPrinter(const std::string &uri);

} // namespace tarnek
