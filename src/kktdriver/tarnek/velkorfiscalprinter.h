#pragma once

#include "tarnek/deviceproperties.h"
#include "tarnek/devicetables.h"
#include "tarnek/fdosenderservice.h"
#include "tarnek/nativefiscalprinter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// The device object: what the library holds of one register. It keeps the
// connection's settings (password in force, reconnection) and bundles the
// command set, the model-properties cache, the tables access and the thread
// that forwards fiscal documents to the fiscal data operator.
namespace tarnek {

class DeviceContext
{
public:
    static constexpr std::uint8_t kOperatorPasswordType = 1;
    static constexpr std::uint8_t kSysAdminPasswordType = 30;

    DeviceContext(std::uint8_t passwordType, bool reconnectAllowed, std::uint64_t u64Setting,
                  std::uint32_t intSetting1, std::uint8_t intSetting2, std::uint32_t operatorPassword,
                  std::uint32_t sysAdminPassword, std::uint32_t type0Password);
    DeviceContext(const DeviceContext &) = delete;
    DeviceContext &operator=(const DeviceContext &) = delete;

    virtual std::uint64_t readTable8Field1() = 0;
    virtual std::string operatorName() = 0;
    virtual void setOperatorName(const std::string &text) = 0;
    virtual std::string sysAdminName() = 0;
    virtual void setSysAdminName(const std::string &text) = 0;
    virtual bool checkState(int kind) = 0;
    virtual std::uint8_t passwordType() const;
    virtual void setPasswordType(std::uint8_t type);
    virtual std::uint32_t currentPassword() const;
    virtual std::string currentOperatorName();
    virtual bool reconnectAllowed() const;
    virtual void setReconnectAllowed(bool allowed);
    virtual std::uint64_t u64Setting() const;
    virtual void setU64Setting(std::uint64_t value);
    virtual std::uint32_t intSetting1() const;
    virtual void setIntSetting1(std::uint32_t value);
    virtual std::uint8_t intSetting2() const;
    virtual void setIntSetting2(std::uint8_t value);
    virtual std::string paymentTypeName(std::uint8_t n) = 0;
    virtual void setPaymentTypeName(std::uint8_t n, const std::string &text) = 0;
    virtual std::string taxName(std::uint8_t n) = 0;
    virtual void setTaxName(std::uint8_t n, const std::string &text) = 0;
    virtual std::uint64_t taxRate(std::uint8_t n) = 0;
    virtual void setTaxRate(std::uint8_t n, std::uint16_t rate) = 0;
    virtual std::uint8_t kind() const = 0;
    virtual void noOperation() = 0;
    // Loads the properties when they are not yet loaded.
    virtual DeviceProperties &deviceProperties() = 0;
    virtual bool startFdoSender(int intervalSeconds) = 0;
    virtual void stopFdoSender() = 0;
    virtual void setFdoSenderConfig(const FdoSenderConfig &config) = 0;
    virtual FdoSenderConfig fdoSenderConfig() const = 0;
    virtual std::string errorDescription(int code) = 0;
    virtual void applyPassword() = 0;
    virtual ~DeviceContext();

    // The properties as loaded so far, without loading anything: for code
    // that runs under the device lock.
    virtual const DeviceProperties &cachedProperties() const = 0;

    std::uint32_t passwordFor(std::uint8_t type) const;
    std::uint32_t operatorPassword() const { return m_operatorPassword; }
    std::uint32_t sysAdminPassword() const { return m_sysAdminPassword; }
    std::uint32_t type0Password() const { return m_type0Password; }
    void setOperatorPassword(std::uint32_t password);
    void setSysAdminPassword(std::uint32_t password);
    // Bytes still free for a command of which `written` bytes (its code
    // included) are built: the model's maximum command length when above 255,
    // else 254, less `written`. Reads the properties only once their model
    // parameters are loaded (254 until then); never loads them.
    int freeCommandSpace(std::size_t written) const;

private:
    std::uint8_t m_passwordType;
    bool m_reconnectAllowed;
    std::uint64_t m_u64Setting;
    std::uint32_t m_intSetting1;
    std::uint8_t m_intSetting2;
    std::uint32_t m_operatorPassword;
    std::uint32_t m_sysAdminPassword;
    std::uint32_t m_type0Password;
};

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
