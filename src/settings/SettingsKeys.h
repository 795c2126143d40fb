#pragma once

// Names of the values in the settings store. The first ten are the server settings every
// installation keeps; the rest are this platform's additions, each read with its default.
namespace SettingsKeys {
inline constexpr char ImapServer[] = "ImapServer";
inline constexpr char ImapPort[] = "ImapPort";
inline constexpr char ImapSSL[] = "ImapSSL";
inline constexpr char SMTPServer[] = "SMTPServer";
inline constexpr char SMTPPort[] = "SMTPPort";
inline constexpr char SMTPTLS[] = "SMTPTLS";
inline constexpr char SMTPRequiresLogin[] = "SMTPRequiresLogin";
inline constexpr char SMTPReuseCredentials[] = "SMTPReuseCredentials";
inline constexpr char SMTPUser[] = "SMTPUser";
inline constexpr char SMTPFlag[] = "SMTPFlag"; // the SMTP password, protected

// The container pass phrase: in the keychain under this name, or in the file protected as
// ContainerFlag (a file of an older version may hold it in the clear as ContainerPassphrase).
inline constexpr char ContainerPassphrase[] = "ContainerPassphrase";
inline constexpr char ContainerFlag[] = "ContainerFlag";
// The SMTP password's name in the keychain.
inline constexpr char SMTPPassword[] = "SMTPPassword";
inline constexpr char ContainerFormat[] = "ContainerFormat"; // 1 or 2: what uploads and encrypt write
// With ContainerFormat 2: 1 lets downloads read format-1 files too (absent: 0, they are refused).
inline constexpr char ReadFormat1[] = "ReadFormat1";
// 1 (absent too): the window tells the desktop when a long transfer ends while it is in the background.
inline constexpr char NotifyTransfers[] = "NotifyTransfers";
// 1 (absent too): listings of folders are kept in the user's cache directory and brought up to
// date from the server instead of read in full each time.
inline constexpr char ListingCache[] = "ListingCache";
// One format-2 salt per account, drawn at its first use: ContainerSalts/<account, percent-encoded>.
inline constexpr char ContainerSalts[] = "ContainerSalts";
// How uploads reach their folder: "smtp" (mailed, then filed from Inbox) or "append" (IMAP APPEND).
inline constexpr char UploadMethod[] = "UploadMethod";
inline constexpr char UploadBySmtp[] = "smtp";
inline constexpr char UploadByAppend[] = "append";
inline constexpr char CaFile[] = "CaFile";
inline constexpr char ConnectTimeout[] = "ConnectTimeout";
inline constexpr char ReadTimeout[] = "ReadTimeout";
inline constexpr char DeliveryTimeout[] = "DeliveryTimeout";
// Bytes per sent message; a file whose message would be larger is stored in chunks. 0: no limit of
// our own, only the server's.
inline constexpr char MaxMessageSize[] = "MaxMessageSize";
// The window's place and state (base64 of Qt's saved state) and the places last used.
inline constexpr char WindowGeometry[] = "WindowGeometry";
inline constexpr char SplitterState[] = "SplitterState";
// The file list: "details" or "icons"; its sort, "size descending", empty for the server's order.
inline constexpr char FileListView[] = "FileListView";
inline constexpr char FileListSort[] = "FileListSort";
inline constexpr char LastFolder[] = "LastFolder";
inline constexpr char LastUploadDirectory[] = "LastUploadDirectory";
inline constexpr char LastDownloadDirectory[] = "LastDownloadDirectory";

// Sign-in: "password" (LOGIN with the user's password) or "oauth2" (an access token, OAUTHBEARER
// or XOAUTH2); the provider's preset fills the addresses and scopes.
inline constexpr char AuthMethod[] = "AuthMethod";
inline constexpr char OAuthProvider[] = "OAuthProvider"; // google, microsoft, custom
inline constexpr char OAuthAuthorizeUrl[] = "OAuthAuthorizeUrl";
inline constexpr char OAuthTokenUrl[] = "OAuthTokenUrl";
inline constexpr char OAuthDeviceUrl[] = "OAuthDeviceUrl"; // empty: the provider offers no device flow
inline constexpr char OAuthScopes[] = "OAuthScopes";
inline constexpr char OAuthClientId[] = "OAuthClientId";
// The client secret, protected: in the keychain under OAuthClientSecret, else as OAuthClientFlag.
inline constexpr char OAuthClientSecret[] = "OAuthClientSecret";
inline constexpr char OAuthClientFlag[] = "OAuthClientFlag";
// One refresh token per account: in the keychain as OAuthRefreshToken/<account>, else protected
// in the file as OAuthFlags/<account, percent-encoded>.
inline constexpr char OAuthRefreshToken[] = "OAuthRefreshToken";
inline constexpr char OAuthFlags[] = "OAuthFlags";
inline constexpr char AuthPassword[] = "password";
inline constexpr char AuthOAuth2[] = "oauth2";

// The user-name file: [General] Username=...
inline constexpr char UserNameFileName[] = "stowbox.ini";
inline constexpr char UserNameKey[] = "Username";
inline constexpr int UserNameMaxLength = 2047;

inline constexpr int DefaultImapPort = 993;
inline constexpr int DefaultSmtpPort = 587;
inline constexpr int DefaultConnectTimeout = 30;
inline constexpr int DefaultReadTimeout = 120;
inline constexpr int DefaultDeliveryTimeout = 120;
inline constexpr int DefaultMaxMessageSize = 0;
// Format 1 stays the default so every installation sharing the pass phrase reads what is written.
inline constexpr int DefaultContainerFormat = 1;

inline constexpr char Organization[] = "Ferrowick";
inline constexpr char Application[] = "Stowbox";
} // namespace SettingsKeys
