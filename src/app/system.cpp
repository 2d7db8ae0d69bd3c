#include "app/system.h"

namespace valmorka {

const char* const kVersion = VALMORKA_VERSION;

System::System(const std::filesystem::path& dataDirPath, const std::filesystem::path& programDir, Ports p)
    : ports(p), dataDir(dataDirPath), deployment(Deployment::load(dataDirPath, programDir)),
      http(std::make_unique<CurlHttpClient>(TlsOptions{deployment.extraCaFile},
                                            std::string("Valmorka/") + kVersion)),
      errorLog(dataDir, p.clock), settings(dataDir, deployment, p.secrets), till(*this), lifecycle(*this) {}

} // namespace valmorka
