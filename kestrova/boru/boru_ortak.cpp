/*
 * Derives each session's channel name, which listener and client both use as the socket's file
 * name.
 */
#include "kestrova/boru/boru_ortak.hpp"

#include <fmt/core.h>

#include "kestrova/hizmet/oturum_tablosu.hpp"

namespace kestrova {

// Session 2 gives "Kestrova-2"; the lock file adds ".kilit" to that.
std::string boru_adi(std::uint32_t oturum) { return fmt::format("Kestrova-{}", oturum); }
std::string boru_adi() { return boru_adi(oturum_kimligi()); }
std::uint32_t oturum_kimligi() { return surecin_oturumu(); }

}  // namespace kestrova
