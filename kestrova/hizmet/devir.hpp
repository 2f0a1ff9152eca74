// Yönetici olarak yeniden başlatmada devir: eski süreç kimlik yolunu, şifreleri, kapıyı ve sınama
// bayraklarını veri klasöründe küçük, makine kapsamında korunmuş bir dosyaya (`devam-<kod>.json`)
// yazar ve kendini `--devam <yol>` ile yükseltilmiş olarak başlatır; yeni süreç dosyayı okuyup siler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace kestrova {

// "devam-{kod}.json", kod tek kullanımlık şifre alfabesinden 6 karakter.
std::string devam_dosyasi_adi(std::string_view kod);
// Ad bu biçimde mi (başka her dosya devir sayılmaz).
bool devam_dosyasi_adi_mi(std::string_view ad);

// Yeni sürecin argümanları: host için "host --devam <yol>", pencere için "--devam <yol>".
std::vector<std::string> devam_argumanlari(const std::filesystem::path& yol, bool arayuz);

// Yükseltilmiş süreci başlatan işlev (sınamalar kendilerininkini verir); başarısızlıkta metin.
using YukseltilmisBaslatici = std::function<Bos(const std::vector<std::string>& argumanlar)>;

// Devir dosyasını yazar ve yükseltilmiş süreci başlatır; başlatılamazsa dosyayı siler. Başarı
// yalnız yeni sürecin başladığı anlamına gelir. Hata metni kullanıcıya gider.
Bos yonetici_olarak_devam_et(const std::filesystem::path& kimlik, const std::string& gecici,
                             const std::optional<std::string>& kalici, std::uint16_t port, bool sinama,
                             bool sentetik, bool arayuz, const YukseltilmisBaslatici& baslatici = {});

// Devir dosyasını okur ve siler. Yalnız veri klasöründe, beklenen adda, sembolik bağ olmayan,
// yükseltmeyi isteyen kullanıcıya ait düz bir dosya kabul edilir; başka her şeye dokunulmaz.
// Her sorunda yok.
std::optional<Devam> devam_oku(const std::filesystem::path& yol);

namespace platform {
// Dosyayı yalnız yoksa yaratır (0600, bağ izlenmez) ve yazar; varsa hata.
Bos ozel_dosya_yarat(const std::filesystem::path& yol, std::span<const std::uint8_t> icerik);
// Yükseltilmiş süreçte `is`i, yükseltmeyi isteyen kullanıcının dosya kimliğiyle çalıştırır (yarattığı
// dosyalar o kullanıcının olur); başka süreçte doğrudan.
void isteyen_kullanici_adina(const std::function<void()>& is);
// Düz, bağ olmayan ve adına çalışılan kullanıcıya ait dosyanın içeriği; değilse yok.
std::optional<Baytlar> sahipli_dosya_oku(const std::filesystem::path& yol, std::size_t sinir);
}  // namespace platform

}  // namespace kestrova
