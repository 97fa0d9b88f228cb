// Downloading one period's information-price package from the price server:
// one GET of "/vqxt/vq<year><period>.exe" at the configured server, the body
// streamed into a temporary file of the 信息价 folder, then checked as a signed
// package (info_price_package.h) and installed. Nothing downloaded is run.
// Runs on the caller's event loop; the window only shows it.
#pragma once
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/prompts.h"

#include <QNetworkReply>
class SafeSaveFile;

// Keys of section 配置 of the settings ini.
inline constexpr const char* kInfoPriceSettingsSection = "配置";
inline constexpr const char* kInfoPriceAddressKey = "网址";
inline constexpr const char* kSupportPhoneKey = "服务电话";
inline constexpr const char* kInfoPricePublicKeyKey = "信息价公钥";
// Used when the settings hold no address or telephone.
inline constexpr const char* kDefaultInfoPriceAddress = "http://127.0.0.1:8055";
inline constexpr const char* kDefaultSupportPhone = "0591-83306655";
inline constexpr std::size_t kInfoPriceAddressMaxBytes = 260;
// The agent the requests name: the application title.
inline constexpr const char* kInfoPriceUserAgent = "KORVANTE";

struct InfoPriceDownloadSettings {
    std::string address;    // 网址
    std::string phone;      // 服务电话
    std::string publicKey;  // 信息价公钥 (64 hex digits)
};
InfoPriceDownloadSettings ReadInfoPriceDownloadSettings(const std::string& iniPath);

// The year and month-or-quarter lists of the window.
const std::vector<std::string>& InfoPriceYears();
const std::vector<std::string>& InfoPricePeriods();

// How a download ended: the rows of its failure table.
enum class InfoPriceOutcome {
    Installed,
    SettingsNotWritten,  // the address could not be stored: nothing fetched
    AddressRefused,      // a typed address the settings cannot keep: nothing stored or fetched
    NotHttp,             // the address is not an HTTP(S) address
    BadPeriod,           // year or period not one of the accepted forms
    NoKey,               // no valid public key in the settings
    Busy,                // a download is running already
    WriteFile,           // the local file could not be created or written
    NetworkError,        // connection, request or transfer failed
    BadStatus,           // an answer other than 200
    TooLarge,            // more than the package bound
    Incomplete,          // fewer bytes than announced
    TimedOut,            // the server stopped sending
    Aborted,             // the person cancelled
    BadPackage,          // not a genuine, well-formed package
    InstallFailed,       // a price file could not be written
};

struct InfoPriceRequest {
    bool ok = false;
    std::string packageName;  // "vq" + year + period + ".exe"
    QUrl url;                 // scheme, host and port of the address; path /vqxt/<package>
    std::string message;      // why nothing can be requested
    InfoPriceOutcome refusal = InfoPriceOutcome::NotHttp;
};

// Builds the request of one period. The address must be http or https with a
// server name (its own path is not used); the year four digits; the period 01
// to 12 or A1 to A4. `phone` goes into the address message.
InfoPriceRequest BuildInfoPriceRequest(const std::string& address, const std::string& year,
                                       const std::string& period, const std::string& phone);

struct InfoPriceDownloadResult {
    InfoPriceOutcome outcome = InfoPriceOutcome::Aborted;
    std::string message;
    std::vector<std::string> installed;  // "region\file" of the files put in place
};

class CInfoPriceDownload : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::string infoPriceDir;  // 信息价
        std::string iniPath;       // 岚澈设置.ini
        int transferTimeoutMs = 15000;                 // inactivity before giving up
        std::int64_t maxBytes = 64LL * 1024 * 1024;    // largest package taken
    };

    // prompts shows the outcome (may be null: nothing shown).
    CInfoPriceDownload(Options options, IPrompts* prompts, QObject* parent = nullptr);
    ~CInfoPriceDownload() override;

    // Stores the address in the settings (a typed one only when the settings
    // can keep it as typed), reads it back, checks it, the period
    // and the key, creates the temporary file and sends the request. True when
    // the request is under way (Finished follows); false when the download
    // ended before that, with its message shown and Result() set.
    bool Start(const std::string& address, const std::string& year, const std::string& period);
    // Stops a running download; Finished follows at once.
    void Abort();
    bool IsRunning() const { return m_reply != nullptr; }

    const InfoPriceDownloadResult& Result() const { return m_result; }
    // The address as stored and read back by the last Start.
    const std::string& StoredAddress() const { return m_storedAddress; }
    // The local file name a package is kept under in 信息价.
    const std::string& PackageName() const { return m_packageName; }

signals:
    // 0..100 as blocks arrive, only when the server announced the length.
    void Progress(int percent);
    void Finished();

private:
    void OnMetaData();
    void OnReadyRead();
    void OnReplyFinished();
    // Stops the transfer with this outcome (the first reason given counts).
    void Fail(InfoPriceOutcome outcome, const std::string& message);
    InfoPriceDownloadResult CheckAndInstall();
    void End(InfoPriceDownloadResult result);
    bool Refuse(InfoPriceOutcome outcome, const std::string& message);
    void Show(const InfoPriceDownloadResult& result);

    Options m_options;
    IPrompts* m_prompts;
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<SafeSaveFile> m_file;  // the package while it comes in
    std::string m_packageName;
    std::string m_phone;
    std::string m_publicKey;
    std::string m_storedAddress;
    std::string m_askedUrl;  // the address requested, for the messages of what the server gave
    std::int64_t m_expected = -1;  // announced length, -1 when none
    std::int64_t m_received = 0;
    bool m_failed = false;
    InfoPriceDownloadResult m_failure;
    InfoPriceDownloadResult m_result;
};
