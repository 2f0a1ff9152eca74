// Karenin ImGui'siz adımları (başsız sınamalar bunları doğrudan çağırır).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrova/arayuz/uygulama.hpp"

namespace kestrova::ana {

enum class KapatmaKarari : std::uint8_t { Gizle, TepsiyiBaslatKapat, Kapat };
// Kendi tepsi simgesi varsa gizle; hizmet kipinde tepsiyi başlatıp kapat; değilse kapat.
KapatmaKarari kapatma_karari(const Uygulama& u);
// Kanal bekçisinin yeni bağı (hizmetin hostu yeniden başladıysa), numara ve (kanal aynasında) bağlı
// görüntüleyici. Kanal koptuğunda hizmet artık kurulu değilse pencere yeniden açılır (kendi hostuyla).
void host_durumunu_al(Uygulama& u, std::chrono::steady_clock::time_point simdi);
void kisayol_f(Uygulama& u);
void kisayol_k(Uygulama& u);
// Son noktadan sonraki uzantı, küçük harfle; nokta yoksa, ad tek noktasıyla başlıyorsa ya da ".."
// ise yok.
std::optional<std::string> dosya_uzantisi(const std::filesystem::path& yol);
// ".csv" ya da ".txt" dosyaları CSV içe aktarma penceresini açar (sonuncusu kalır).
void birakilan_dosyalari_al(Uygulama& u, const std::vector<std::filesystem::path>& dosyalar);

}  // namespace kestrova::ana
