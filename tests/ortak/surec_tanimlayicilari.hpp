// Süreçlerin tanımlayıcı tabloları (/proc/<pid>/fd): hangi süreç hangi soketi, boruyu, dosyayı
// tutuyor; bir çocuğun üst sürecinden ne devraldığı; bir UDP kapısının sahipleri; bir programın
// çalışan süreçleri.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kestrova::test {

// Tanımlayıcı numarası → hedefi ("socket:[123]", "pipe:[45]", "/yol"); süreç yoksa boş.
std::map<int, std::string> tanimlayicilar(pid_t pid);

// Çocuğun tuttuğu, üst sürecin de tuttuğu soket ve boru nesneleri (`izinli` numaralar dışında):
// çocuğa sızmış olanlar.
std::vector<std::string> paylasilan_nesneler(const std::map<int, std::string>& ust,
                                             const std::map<int, std::string>& cocuk, const std::set<int>& izinli);

// `ust`un doğrudan çocuklarından adı (comm) `ad` olan ilki.
std::optional<pid_t> cocuk_sureci(pid_t ust, const std::string& ad);
// Sürecin üst süreci; bulunamazsa 0.
pid_t ust_sureci(pid_t pid);
// Süreç ya yok ya da zombi: çıkışı bitmiş, dosyaları ve kilitleri bırakılmış. Komut satırının
// boşalması bunu söylemez: çekirdek onu bellek bırakılırken boşaltır, dosyaları ise daha sonra
// kapatır (yük altında arası uzayabilir).
bool surec_kapandi(pid_t pid);

// Yerel UDP kapısına bağlı soketi tutan bütün süreçler (/proc/net/udp ve udp6 ile her sürecin
// tanımlayıcıları; bir soket birkaç süreçte olabilir). Çatallanıp exec'ini henüz bitirmemiş bir
// çocuk üst sürecin tablosunun kopyasını bir an tutar (exec'te kapanacak soket de içinde):
// sahiplerden birinin soketi yalnız exec'te kapanacak tanımlayıcılarda tutan bir çocuğu varken
// yeniden bakılır, en çok `sinir` boyunca. Exec'ten sonra da soketi tutan çocuk (sızıntı)
// sahiplerdendir.
std::vector<pid_t> udp_kapisi_sahipleri(std::uint16_t kapi,
                                        std::chrono::milliseconds sinir = std::chrono::seconds(10));

// Komut satırı `program` ile başlayan süreçler; `sozcuk` verilirse komut satırında onu da
// içerenler; `ortam_satiri` ("AD=değer") verilirse ortamında o satır da olanlar.
std::vector<pid_t> program_surecleri(const std::filesystem::path& program, const std::string& sozcuk = "",
                                     const std::string& ortam_satiri = "");

}  // namespace kestrova::test
