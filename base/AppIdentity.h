#pragma once

// The program's identity, set once by the build.
namespace AppIdentity
{
    inline constexpr const char* applicationName = RVX_APPLICATION_NAME;     // "VantrelRVXRemote"
    inline constexpr const char* applicationVersion = RVX_APPLICATION_VERSION; // "2.02"
    inline constexpr const char* windowTitle = "Vantrel RVX Remote";
    inline constexpr const char* companyFolderName = "Vexa";
}
