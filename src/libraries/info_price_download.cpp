#include "libraries/info_price_download.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "libraries/info_price_package.h"
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

namespace {

std::string NotHttpMessage(const std::string& phone)
{
    return "网址必须是HTTP地址（以http://或https://开头）！\n如有疑问，请拨打服务电话" + phone + "。";
}

std::string BadStatusMessage(const std::string& phone)
{
    return "连接更新网站失败，不能进行在线更新！\n如有疑问，请拨打服务电话" + phone + "。";
}

// Why the package could not be written to `path`: what the person's rights
// refuse, or the system's error number `err` in the program's words.
std::string WriteFileMessage(const std::string& path, int err)
{
    std::string reason = SaveRefusalReason(path);
    if (reason.empty() && err != 0) reason = SaveFailureReason(err);
    if (reason.empty()) return "写文件" + path + "错误！\n文件正在使用中，请先关闭程序！";
    return "写文件" + path + "错误！\n原因：" + reason + "。";
}

// A save's error text (the file, "：" and the reason) as the download says it.
std::string WriteFileText(const std::string& path, const std::string& error)
{
    return "写文件" + path + "错误！" + SaveReasonLine(error);
}

// Why the settings could not be written: the save's reason, or the sentence
// of a file that stands there and was not read whole.
std::string SettingsFaultLine(const std::string& why)
{
    if (why.empty()) return {};
    return SaveErrorReason(why) != why ? SaveReasonLine(why) : "\n" + why;
}

// What failed, in the program's words: the texts of the network library and
// the system are English and name no server.
std::string NetworkErrorMessage(QNetworkReply::NetworkError error, const std::string& phone)
{
    const char* what = "下载信息价时网络出错";
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        what = "信息价服务器拒绝连接";
        break;
    case QNetworkReply::HostNotFoundError:
        what = "找不到信息价服务器，请检查网址";
        break;
    case QNetworkReply::RemoteHostClosedError:
        what = "信息价服务器中途断开了连接";
        break;
    case QNetworkReply::TimeoutError:
        what = "连接信息价服务器超时";
        break;
    case QNetworkReply::SslHandshakeFailedError:
        what = "不能与信息价服务器建立安全连接";
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        what = "网络连接失败";
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        what = "不能通过代理服务器连接信息价服务器";
        break;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError:  // a body that cannot be decompressed
        what = "信息价服务器发来的数据无法读取";
        break;
    default:
        break;
    }
    return std::string(what) + "，没有下载信息价！\n如有疑问，请拨打服务电话" + phone + "。";
}

// The message of a download that reached for the server, with the address
// it asked (before the telephone line where it has one): a server other than
// the one meant, or none where one was meant, shows in it.
std::string WithAskedAddress(const std::string& message, const std::string& url)
{
    const std::string line = "\n请求的地址：" + url;
    const std::size_t phone = message.find("\n如有疑问");
    if (phone == std::string::npos) return message + line;
    return message.substr(0, phone) + line + message.substr(phone);
}

// The system's proxy settings, but the price server on this machine is always
// reached directly.
class LoopbackDirectProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            (!address.isNull() && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

bool AllDigits(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsPeriod(const std::string& p)
{
    if (p.size() != 2) return false;
    if (p[0] == 'A') return p[1] >= '1' && p[1] <= '4';
    return AllDigits(p) && p != "00" && (p[0] == '0' || p == "10" || p == "11" || p == "12");
}

}  // namespace

InfoPriceDownloadSettings ReadInfoPriceDownloadSettings(const std::string& iniPath)
{
    InfoPriceDownloadSettings s;
    s.address = GetPrivateProfileString(kInfoPriceSettingsSection, kInfoPriceAddressKey,
                                        kDefaultInfoPriceAddress, iniPath, kInfoPriceAddressMaxBytes);
    s.phone = GetPrivateProfileString(kInfoPriceSettingsSection, kSupportPhoneKey, kDefaultSupportPhone,
                                      iniPath, 259);
    s.publicKey = GetPrivateProfileString(kInfoPriceSettingsSection, kInfoPricePublicKeyKey, "", iniPath, 259);
    return s;
}

const std::vector<std::string>& InfoPriceYears()
{
    static const std::vector<std::string> years{"2003", "2004", "2005", "2006", "2007"};
    return years;
}

const std::vector<std::string>& InfoPricePeriods()
{
    static const std::vector<std::string> periods{"01", "02", "03", "04", "05", "06", "07", "08",
                                                  "09", "10", "11", "12", "A1", "A2", "A3", "A4"};
    return periods;
}

InfoPriceRequest BuildInfoPriceRequest(const std::string& address, const std::string& year,
                                       const std::string& period, const std::string& phone)
{
    InfoPriceRequest r;
    const QUrl given(QString::fromStdString(address).trimmed(), QUrl::StrictMode);
    const QString scheme = given.scheme().toLower();
    if (!given.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        given.host().isEmpty()) {
        r.message = NotHttpMessage(phone);
        return r;
    }
    if (year.size() != 4 || !AllDigits(year) || !IsPeriod(period)) {
        r.message = "年份必须是四位数字，月份或季度必须是01至12或A1至A4！";
        r.refusal = InfoPriceOutcome::BadPeriod;
        return r;
    }
    r.packageName = "vq" + year + period + ".exe";
    r.url.setScheme(scheme);
    r.url.setHost(given.host());
    r.url.setPort(given.port());
    r.url.setPath(QStringLiteral("/vqxt/") + QString::fromStdString(r.packageName));
    r.ok = true;
    return r;
}

CInfoPriceDownload::CInfoPriceDownload(Options options, IPrompts* prompts, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_prompts(prompts)
{
    m_manager.setProxyFactory(new LoopbackDirectProxyFactory);
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CInfoPriceDownload::~CInfoPriceDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool CInfoPriceDownload::Refuse(InfoPriceOutcome outcome, const std::string& message)
{
    m_result = {outcome, message, {}};
    Show(m_result);
    return false;
}

void CInfoPriceDownload::Show(const InfoPriceDownloadResult& result)
{
    if (!m_prompts || result.message.empty()) return;
    m_prompts->Message(result.message, {},
                       result.outcome == InfoPriceOutcome::Installed ? IPrompts::IconInformation
                                                                     : IPrompts::IconError);
}

bool CInfoPriceDownload::Start(const std::string& address, const std::string& year,
                               const std::string& period)
{
    if (IsRunning()) {
        m_result = {InfoPriceOutcome::Busy, {}, {}};
        return false;
    }
    m_packageName.clear();
    // The address in use is always the stored one. One typed in its place
    // is stored only as typed: a server name is never written otherwise.
    if (address != ReadInfoPriceDownloadSettings(m_options.iniPath).address) {
        const TypedTextCheck check = CheckTypedText(address, false);
        if (!check.accepted) return Refuse(InfoPriceOutcome::AddressRefused, check.message);
    }
    const std::string typed = CutToGbkBytes(address, kInfoPriceAddressMaxBytes);
    std::string why;
    if (!WritePrivateProfileString(kInfoPriceSettingsSection, kInfoPriceAddressKey, typed, m_options.iniPath, &why))
        return Refuse(InfoPriceOutcome::SettingsNotWritten,
                      "写设置文件" + m_options.iniPath + "错误，没有下载！" + SettingsFaultLine(why));
    const InfoPriceDownloadSettings settings = ReadInfoPriceDownloadSettings(m_options.iniPath);
    m_storedAddress = settings.address;
    m_phone = settings.phone;
    m_publicKey = settings.publicKey;

    const InfoPriceRequest request = BuildInfoPriceRequest(m_storedAddress, year, period, m_phone);
    if (!request.ok)
        return Refuse(request.refusal, request.message);
    if (!ParseInfoPricePublicKey(m_publicKey, nullptr))
        return Refuse(InfoPriceOutcome::NoKey,
                      "设置文件中没有有效的信息价公钥（[配置] 信息价公钥），无法确认信息价的来源，没有下载！"
                      "\n如有疑问，请拨打服务电话" + m_phone + "。");
    m_packageName = request.packageName;
    // Shown encoded: whatever the address holds, the message shows no character that steers the text.
    m_askedUrl = request.url.toString(QUrl::FullyEncoded).toStdString();

    // The body goes to the temporary file of a save of the package beside its
    // place (one a crash leaves behind goes with the next save there); only a
    // checked package takes its own name, replacing an older copy as every
    // save does.
    const std::string localPath = JoinPath(m_options.infoPriceDir, m_packageName);
    QDir().mkpath(QString::fromStdString(m_options.infoPriceDir));
    // Nothing goes into a folder the person may not write, whoever runs the program.
    if (!SaveRefusalReason(localPath).empty()) return Refuse(InfoPriceOutcome::WriteFile, WriteFileMessage(localPath, 0));
    m_file = std::make_unique<SafeSaveFile>();
    if (!m_file->Open(localPath, &why)) {
        m_file.reset();
        return Refuse(InfoPriceOutcome::WriteFile, WriteFileText(localPath, why));
    }

    m_expected = -1;
    m_received = 0;
    m_failed = false;
    m_failure = {};
    m_result = {};
    QNetworkRequest get(request.url);
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    get.setTransferTimeout(m_options.transferTimeoutMs);
    // The request names the program, not the network library.
    get.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kInfoPriceUserAgent));
    m_reply = m_manager.get(get);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &CInfoPriceDownload::OnMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &CInfoPriceDownload::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &CInfoPriceDownload::OnReplyFinished);
    return true;
}

void CInfoPriceDownload::Abort()
{
    if (!IsRunning()) return;
    Fail(InfoPriceOutcome::Aborted, "下载已取消，没有安装信息价。");
    if (m_reply) m_reply->abort();  // finished follows at once
}

void CInfoPriceDownload::Fail(InfoPriceOutcome outcome, const std::string& message)
{
    if (!m_failed) {
        m_failed = true;
        m_failure = {outcome, message, {}};
    }
    // Called from the reply's own signals: it is stopped once they return.
    if (m_reply && m_reply->isRunning())
        QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

void CInfoPriceDownload::OnMetaData()
{
    if (!m_reply || m_failed) return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    if (status.toInt() != 200) {
        Fail(InfoPriceOutcome::BadStatus, BadStatusMessage(m_phone));
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) {
        const qint64 announced = length.toLongLong();
        if (announced > m_options.maxBytes) {
            Fail(InfoPriceOutcome::TooLarge, "信息价包太大，没有下载！");
            return;
        }
        if (announced > 0) m_expected = announced;
    }
}

void CInfoPriceDownload::OnReadyRead()
{
    if (!m_reply || m_failed || !m_reply->isReadable()) return;
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        OnMetaData();
        if (m_failed) return;
    }
    const QByteArray block = m_reply->readAll();
    m_received += block.size();
    if (m_received > m_options.maxBytes || (m_expected >= 0 && m_received > m_expected)) {
        Fail(InfoPriceOutcome::TooLarge, "信息价包太大，没有下载！");
        return;
    }
    std::string why;
    if (!m_file->Write(block.constData(), static_cast<std::size_t>(block.size()), &why)) {
        Fail(InfoPriceOutcome::WriteFile, WriteFileText(m_file->Target(), why));
        return;
    }
    if (m_expected > 0) emit Progress(static_cast<int>(m_received * 100 / m_expected));
}

void CInfoPriceDownload::OnReplyFinished()
{
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    if (!m_failed) {
        OnReadyRead();  // whatever is left in the buffer
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto error = reply->error();
        if (m_failed) {
        } else if (error == QNetworkReply::OperationCanceledError) {
            Fail(InfoPriceOutcome::TimedOut, "服务器长时间没有响应，下载已停止，没有安装信息价。");
        } else if (status != 0 && status != 200) {
            Fail(InfoPriceOutcome::BadStatus, BadStatusMessage(m_phone));
        } else if (m_expected >= 0 && m_received < m_expected) {
            Fail(InfoPriceOutcome::Incomplete,
                 "下载的文件不完整（收到" + std::to_string(m_received) + "字节，应有" +
                     std::to_string(m_expected) + "字节），没有安装信息价。");
        } else if (error != QNetworkReply::NoError) {
            Fail(InfoPriceOutcome::NetworkError, NetworkErrorMessage(error, m_phone));
        }
    }
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    End(m_failed ? m_failure : CheckAndInstall());
}

InfoPriceDownloadResult CInfoPriceDownload::CheckAndInstall()
{
    std::string bytes;
    if (ReadRegularFile(m_file->TempPath(), bytes, static_cast<std::size_t>(m_options.maxBytes)) !=
        FileReadStatus::Read)
        return {InfoPriceOutcome::WriteFile, WriteFileMessage(m_file->Target(), EIO), {}};
    const InfoPricePackageCheck check = CheckInfoPricePackage(bytes, m_packageName, m_publicKey);
    if (!check.ok) return {InfoPriceOutcome::BadPackage, check.message, {}};
    const InfoPriceInstall install = InstallInfoPricePackage(check.files, m_options.infoPriceDir);
    if (!install.ok) return {InfoPriceOutcome::InstallFailed, install.message, {}};
    // The package is kept under its own name, with the older copy's owner,
    // group and rights.
    m_file->Commit();
    std::string text = "已安装" + std::to_string(install.installed.size()) + "个信息价文件：";
    for (const auto& name : install.installed) text += "\n" + name;
    return {InfoPriceOutcome::Installed, text, install.installed};
}

void CInfoPriceDownload::End(InfoPriceDownloadResult result)
{
    m_file.reset();  // removes the temporary file unless it became the package
    switch (result.outcome) {
    case InfoPriceOutcome::NetworkError:
    case InfoPriceOutcome::BadStatus:
    case InfoPriceOutcome::TooLarge:
    case InfoPriceOutcome::Incomplete:
    case InfoPriceOutcome::TimedOut:
    case InfoPriceOutcome::BadPackage:
        result.message = WithAskedAddress(result.message, m_askedUrl);
        break;
    default:
        break;
    }
    m_result = std::move(result);
    Show(m_result);
    emit Finished();
}
