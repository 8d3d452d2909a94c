/*
 * Compile-time strings for the program's names, version and main window label.
 */
#pragma once
// The application's fixed identity.
namespace sormavine {

inline constexpr const char* kAppIdentifier = "com.sormavine.desktop";
inline constexpr const char* kProductName = "Sormavine";
// The version also stands in kUserAgent and, as 0, 1, 0, in on_automation_started(), so all three
// change together.
inline constexpr const char* kAppVersion = "0.1.0";
inline constexpr const char* kAppDescription = "Cliente desktop multiplataforma do Sormavine";
inline constexpr const char* kPackageName = "sormavine-desktop";
inline constexpr const char* kAppAuthors = "Sormavine";
inline constexpr const char* kUserAgent = "SormavineDesktop/0.1.0";
inline constexpr const char* kMainWindowLabel = "main";

}  // namespace sormavine
