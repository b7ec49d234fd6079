#pragma once

// Every outside address the program talks to. Clients take their base address in their
// constructor, so tests point them at fakes on 127.0.0.1; only TARNWICK_UPDATE_URL overrides
// an address at run time.

namespace Tarnwick::Core::Configuration {

// The maker's own addresses.
inline constexpr char HelpBase[] = "https://tarnwick.dev/help/";
inline constexpr char SupportMailbox[] = "mailto:support@tarnwick.dev";
inline constexpr char Website[] = "https://tarnwick.dev/";
inline constexpr char WebsiteText[] = "tarnwick.dev";
// The release manifest sits at "/version.json" of the download host.
inline constexpr char ReleaseManifest[] = "https://tarnwick.dev/version.json";
inline constexpr char DownloadPage[] = "https://tarnwick.dev/download/";

// Microsoft identity platform: the public defaults of a desktop client.
inline constexpr char EntraAuthority[] = "https://login.microsoftonline.com/";
inline constexpr char EntraTenant[] = "organizations";
inline constexpr char EntraClientId[] = "04b07795-8ddb-461a-bbee-02f9e1bf7b46";

// Azure.
inline constexpr char ResourceManager[] = "https://management.azure.com/";
inline constexpr char ResourceManagerScope[] = "https://management.azure.com/.default";
inline constexpr char CloudShellPage[] = "https://ux.console.azure.com";
// The service-management resource whose token the Cloud Shell service accepts.
inline constexpr char CloudShellResource[] = "https://management.core.windows.net/";
inline constexpr char Graph[] = "https://graph.microsoft.com/";
inline constexpr char GraphScope[] = "https://graph.microsoft.com/User.Read";

// AI providers.
inline constexpr char AnthropicEndpoint[] = "https://api.anthropic.com";
inline constexpr char OpenAiEndpoint[] = "https://api.openai.com";

} // namespace Tarnwick::Core::Configuration
