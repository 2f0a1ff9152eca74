// QUIC uçları: uç çekirdeği (uç iş parçacığı, paket G/Ç ve yönlendirme, durumsuz sıfırlama ve sürüm
// anlaşması), Uc'nin genel yöntemleri ve uç kurucuları.
#include <algorithm>
#include <future>

#include <fmt/format.h>

#include "cekirdek/tasima/tasima_cekirdek_ic.hpp"
#include "cekirdek/tel/soket.hpp"

namespace kestrova {
namespace ic {

namespace {

// Ceiling for the bytes joined into one GSO item, kept below what a 16-bit UDP length can express.
// With 1200-byte packets it is reached first: 54 packets make 64800 bytes, and a 55th would make
// 66000.
constexpr std::size_t GSO_EN_COK_BAYT = 65000;
// Ceiling for the packets in one GSO item. It matters for small packets: at 100 bytes each, 64 of
// them are only 6400 bytes.
constexpr std::size_t GSO_EN_COK_PARCA = 64;
// Equals the per-call limit of toplu_al. With more slots than that limit a batch could not fill
// them, and hepsini_oku would take each round for the last one.
constexpr std::size_t ALIM_YUVASI = 64;
// Bağlantı kurabilecek en küçük ilk paket (RFC 9000 14.1): sürüm anlaşması yalnız buna yanıtlanır.
constexpr std::size_t EN_KUCUK_ILK_PAKET = 1200;
// Durumsuz sıfırlama boyu: tetikleyen paketten küçük (döngü olmasın), karşının kısa başlık
// olarak çözebileceği kadar büyük (1 + CID + 4 + 16) ve daha fazla değil.
constexpr std::size_t EN_KUCUK_SIFIRLAMA = 1 + CID_BOYU + 4 + 16 + 2;
constexpr std::size_t EN_BUYUK_SIFIRLAMA = 64;
// İstenmemiş yanıtlar (sürüm anlaşması, durumsuz sıfırlama) için pencere başına sınır: sahte
// kaynaklı bir paket selinde uç başkasına paket yağdırmaz.
constexpr int YANIT_PENCERE_SINIRI = 256;
// Together with the limit above this allows 256 replies per 100 ms, so about 2560 a second when
// sustained.
constexpr std::chrono::milliseconds YANIT_PENCERESI{100};

// IPv6 soketinde IPv4 hedefi, IPv4 eşlemli adrese çevrilir.
std::optional<SoketAdresi> hedefi_uydur(const SoketAdresi& hedef, const SoketAdresi& yerel) {
  // An address family mismatch is resolved only through IPv4-mapped addresses. A genuine IPv6
  // target on an IPv4 socket gives nullopt, which baglan and baglantiyi_bekle turn into an error.
  if (yerel.address().is_v6() && hedef.address().is_v4()) {
    auto v6 = asio::ip::make_address_v6(asio::ip::v4_mapped, hedef.address().to_v4());
    return SoketAdresi(v6, hedef.port());
  }
  if (yerel.address().is_v4() && hedef.address().is_v6()) {
    auto v6 = hedef.address().to_v6();
    if (!v6.is_v4_mapped()) return std::nullopt;
    return SoketAdresi(asio::ip::make_address_v4(asio::ip::v4_mapped, v6), hedef.port());
  }
  return hedef;
}

}  // namespace

// ---------------------------------------------------------------- uç çekirdeği

void UcCekirdek::baslat() {
  // Both secrets are drawn before the thread starts. sifirlama_sirri must not change afterwards,
  // because reset tokens are recomputed from it long after they were first derived.
  rastgele(sifirlama_sirri.data(), sifirlama_sirri.size());
  rastgele(jeton_sirri.data(), jeton_sirri.size());
  yetenek = toplu_hazirla(soket);
  // Without batch I/O packets leave through send_to, which carries no segment size, so paket_ekle
  // must not merge them.
  if (!toplu) yetenek = {};
  // Yuvalar her zaman en büyük UDP yükünü alır: taşıma parametremiz (65527) karşıya bunu söyler.
  alim_bellegi.reset(new std::uint8_t[ALIM_YUVASI * ALIM_YUVASI_BOYU]);
  // The slots point into one block, each at its own offset, so alim_bellegi must live as long as
  // they do.
  yuvalar.resize(ALIM_YUVASI);
  for (std::size_t i = 0; i < ALIM_YUVASI; ++i) {
    yuvalar[i].tampon = alim_bellegi.get() + i * ALIM_YUVASI_BOYU;
    yuvalar[i].kapasite = ALIM_YUVASI_BOYU;
  }
  // The first wait is queued before the thread exists, so io.run() already has work and nothing
  // races with this setup.
  okumayi_kur();
  is_parcacigi = std::thread([this] {
    io.run();
    // kendini_sil yalnız bu iş parçacığında (io.run içinde) yazılır.
    if (kendini_sil) delete this;
  });
}

// A wait reports readiness once, so it is set up again after each read round. The chain ends when
// the socket is closed, which delivers an error, or when kapali is set.
void UcCekirdek::okumayi_kur() {
  if (kapali) return;
  soket.async_wait(asio::socket_base::wait_read, [this](const std::error_code& ec) {
    if (ec || kapali) return;
    hepsini_oku();
    okumayi_kur();
  });
}

void UcCekirdek::hepsini_oku() {
  // Paketlerin istediği yazmalar (okuyucuya verilen baytların kredisi gibi) sondaki tek yazmada.
  yazan_is_suruyor = true;
  tembelleri_calistir();
  // At most 16 rounds, so up to 1024 slots with batch I/O, and then control returns to io. A
  // steady flood therefore cannot starve timers and posted work; what is left in the socket
  // triggers the next wait at once.
  for (int tur = 0; tur < 16; ++tur) {
    std::size_t n = 0;
    std::error_code ec;
    if (toplu) {
      n = toplu_al(soket, yuvalar, ec);
    } else {
      auto& y = yuvalar[0];
      y.boy = soket.receive_from(asio::buffer(y.tampon, y.kapasite), y.kaynak, 0, ec);
      y.parca_boyu = 0;
      n = ec ? 0 : 1;
    }
    if (n == 0) break;
    // Önce süren bağlantıların paketleri, sonra yeni bağlantı denemeleri: yüklü bir uçta el
    // sıkışmasını bitiren istemcinin paketi, aynı toplu okumadaki sel paketlerinin arkasında
    // beklerken (tablo doluyken) süresi dolmuş sayılıp kesilmesin. Her iki grup kendi içinde
    // geliş sırasıyla işlenir.
    for (int gecis = 0; gecis < 2; ++gecis) {
      for (std::size_t i = 0; i < n; ++i) {
        auto& y = yuvalar[i];
        if (y.boy == 0) continue;
        // A slot holding several joined packets is judged by its first one. Slots passed over here
        // keep their boy and are picked up in the second pass.
        if (gecis == 0 && !bilinen_kimlik_mi(y.tampon, y.boy)) continue;
        // Splits a GRO slot back into datagrams: 3000 bytes with parca_boyu 1200 become 1200, 1200
        // and 600.
        if (y.parca_boyu > 0 && y.parca_boyu < y.boy) {
          for (std::size_t o = 0; o < y.boy; o += y.parca_boyu)
            paket_isle(y.tampon + o, std::min(y.parca_boyu, y.boy - o), y.kaynak);
        } else {
          paket_isle(y.tampon, y.boy, y.kaynak);
        }
        // Marks the slot as handled so that the second pass does not process it again.
        y.boy = 0;
      }
    }
    // A batch that left slots empty has drained the socket, so another system call is saved.
    // Single reads fill one slot at a time and stop through n == 0 instead.
    if (n < yuvalar.size() && toplu) break;
  }
  // The flag is cleared before writing so that requests made from here on are scheduled normally.
  // Those recorded during the loop are covered by the write below.
  yazan_is_suruyor = false;
  sonda_yazma_istendi = false;
  kirlileri_yaz();
}

// Only decides the order of processing. A packet that cannot be decoded counts as unknown and
// still reaches paket_isle in the second pass.
bool UcCekirdek::bilinen_kimlik_mi(const std::uint8_t* veri, std::size_t n) const {
  ngtcp2_version_cid vc{};
  if (ngtcp2_pkt_decode_version_cid(&vc, veri, n, CID_BOYU) != 0) return false;
  return cid_haritasi.contains(cid_anahtari(vc.dcid, vc.dcidlen));
}

// Routes one datagram. The filter comes first, then a connection ID lookup; what remains is a new
// connection, a stateless reset from the peer, or a packet that we answer with a reset.
void UcCekirdek::paket_isle(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
  if (n == 0) return;  // ngtcp2 boş paketi çözümlemeye kalkmaz (iddia ile durur)
  if (suzgec && suzgec(false, std::span<const std::uint8_t>(veri, n))) return;
  ngtcp2_version_cid vc{};
  int rv = ngtcp2_pkt_decode_version_cid(&vc, veri, n, CID_BOYU);
  if (rv == NGTCP2_ERR_VERSION_NEGOTIATION) {
    // Desteklemediğimiz bir sürümle bağlantı denemesi: desteklediklerimizi bildir, durum kurma.
    if (sunucu_tls && !kapali && n >= EN_KUCUK_ILK_PAKET) surum_anlasmasi_gonder(vc, kaynak);
    return;
  }
  if (rv != 0) return;  // bozuk paket: sessizce atılır
  auto it = cid_haritasi.find(cid_anahtari(vc.dcid, vc.dcidlen));
  if (it != cid_haritasi.end()) {
    // Holds its own reference: handling the packet may end the connection and remove its map entry
    // through sil.
    auto b = it->second;
    b->paket_al(veri, n, kaynak);
    return;
  }
  // Known connections were served above. A closed endpoint creates no connections and sends no
  // unsolicited replies.
  if (kapali) return;
  // The top bit marks a long header. Version 0 there is a version negotiation packet, which must
  // not start a connection.
  if (veri[0] & 0x80) {
    if (sunucu_tls && vc.version != 0) yeni_sunucu_baglantisi(veri, n, kaynak);
    return;
  }
  // Tanımadığımız bir kimliğe kısa başlıklı paket. Karşının durumsuz sıfırlaması olabilir
  // (onun hedef kimliği rastgeledir): o adresteki bağlantılarımız jetonu denetler.
  if (sifirlama_mi(veri, n, kaynak)) return;
  // Değilse durumunu kaybettiğimiz bir bağlantının karşısı olabilir; durumsuz sıfırlamayla
  // onu boşta kalma süresini beklemeden bitirtiriz.
  durumsuz_sifirlama_gonder(vc, n, kaynak);
}

// Counts replies in fixed windows. The first call after a window has run out starts a new one;
// within a window the 256th call is allowed and the 257th refused. Both kinds of unsolicited reply
// share one window.
bool UcCekirdek::yanit_verilebilir(YanitPenceresi& pencere) {
  auto simdi_ = std::chrono::steady_clock::now();
  if (simdi_ - pencere.bas >= YANIT_PENCERESI) {
    pencere.bas = simdi_;
    pencere.sayi = 0;
  }
  return ++pencere.sayi <= YANIT_PENCERE_SINIRI;
}

void UcCekirdek::surum_anlasmasi_gonder(const ngtcp2_version_cid& vc, const SoketAdresi& kaynak) {
  if (!yanit_verilebilir(yanit_penceresi)) return;
  std::uint8_t r = 0;
  rastgele(&r, 1);
  const std::uint32_t surumler[] = {NGTCP2_PROTO_VER_V1};
  std::uint8_t* yer = paket_yeri();
  // Yanıtın hedef kimliği istemcinin kaynak kimliği, kaynağı da istemcinin seçtiği hedef kimliktir.
  auto n = ngtcp2_pkt_write_version_negotiation(yer, PAKET_KAPASITESI, r, vc.scid, vc.scidlen, vc.dcid, vc.dcidlen,
                                                surumler, std::size(surumler));
  if (n > 0) paket_ekle(static_cast<std::size_t>(n), kaynak);
}

// Derives the token from the secret and the connection ID alone, so it can be recreated for a
// connection whose state is gone.
void UcCekirdek::sifirlama_jetonu(const std::uint8_t* cid, std::size_t boy, std::uint8_t* jeton) {
  ngtcp2_cid c;
  ngtcp2_cid_init(&c, cid, boy);
  if (ngtcp2_crypto_generate_stateless_reset_token(jeton, sifirlama_sirri.data(), sifirlama_sirri.size(), &c) != 0)
    rastgele(jeton, NGTCP2_STATELESS_RESET_TOKENLEN);  // yalnız bu bağlantı sıfırlanamaz olur
}

void UcCekirdek::durumsuz_sifirlama_gonder(const ngtcp2_version_cid& vc, std::size_t gelen_boy, const SoketAdresi& kaynak) {
  // Replies only when the ID has the length we issue and the packet is larger than the smallest
  // reset, so the reply can be shorter than its trigger.
  if (vc.dcidlen != CID_BOYU || gelen_boy <= EN_KUCUK_SIFIRLAMA) return;
  if (!yanit_verilebilir(yanit_penceresi)) return;
  // One byte less than the trigger, capped at 64: a 60-byte packet is answered with 59 bytes, a
  // 1200-byte one with 64. With 64, 48 bytes are random and the last 16 are the token.
  std::size_t boy = std::min(gelen_boy - 1, EN_BUYUK_SIFIRLAMA);
  std::array<std::uint8_t, NGTCP2_STATELESS_RESET_TOKENLEN> jeton;
  sifirlama_jetonu(vc.dcid, vc.dcidlen, jeton.data());
  std::array<std::uint8_t, EN_BUYUK_SIFIRLAMA> rs;
  std::size_t rs_boy = boy - NGTCP2_STATELESS_RESET_TOKENLEN;  // ilk bayt da rastgeledir
  rastgele(rs.data(), rs_boy);
  std::uint8_t* yer = paket_yeri();
  auto n = ngtcp2_pkt_write_stateless_reset(yer, PAKET_KAPASITESI, jeton.data(), rs.data(), rs_boy);
  if (n > 0) paket_ekle(static_cast<std::size_t>(n), kaynak);
}

// Gönderim: ngtcp2 paketi arena'nın sonuna yazar, biz de kaydederiz.
std::uint8_t* UcCekirdek::paket_yeri(std::size_t gerekli) {
  // Arena dolunca ya da hedef tablosu dolunca (küçük paketler arenayı doldurmadan 64 hedefi
  // aşabilir) önce bekleyenler gönderilir.
  if (arena.size() - arena_bayt < gerekli || hedef_sayisi >= ARENA_PAKET) cikisi_gonder();
  // Nothing is reserved yet: the space counts as used only after paket_ekle. Write one packet and
  // add it before asking for the next place, or the second overwrites the first.
  return arena.data() + arena_bayt;
}

// Takes the n bytes just written at the place paket_yeri returned, and either extends the last
// item or opens a new one.
void UcCekirdek::paket_ekle(std::size_t n, const SoketAdresi& hedef) {
  const std::uint8_t* p = arena.data() + arena_bayt;
  // A filtered packet does not advance arena_bayt, so the next one overwrites it and the arena
  // stays free of gaps.
  if (suzgec && suzgec(true, std::span<const std::uint8_t>(p, n))) return;
  arena_bayt += n;
  // Packets lie back to back in the arena, so joining one only means growing boy. The destination
  // must match the last item and the packet may not exceed the segment size, because the kernel
  // cuts at equal distances.
  if (yetenek.gso && grup_acik && !ogeler.empty() && hedefler[hedef_sayisi - 1] == hedef &&
      n <= grup_parca && ogeler.back().boy + n <= GSO_EN_COK_BAYT &&
      ogeler.back().boy / grup_parca < GSO_EN_COK_PARCA) {
    ogeler.back().boy += n;
    // Only the last segment may be shorter. Packets of 1200, 1200 and 700 form one 3100-byte item,
    // and the next packet opens a new one.
    if (n < grup_parca) grup_acik = false;
    return;
  }
  hedefler[hedef_sayisi] = hedef;
  GonderimOgesi o;
  o.veri = p;
  o.boy = n;
  // The item keeps a pointer into hedefler, so the entry must stay untouched until cikisi_gonder
  // has dealt with the item.
  o.hedef = &hedefler[hedef_sayisi];
  o.parca_boyu = n;
  ++hedef_sayisi;
  ogeler.push_back(o);
  grup_acik = true;
  grup_parca = n;
}

// Hands the collected items to the socket and empties the arena. Items the socket had no room for
// are copied to bekleyen_gonderim and sent once it becomes writable.
void UcCekirdek::cikisi_gonder() {
  if (ogeler.empty()) {
    arena_bayt = 0;
    return;
  }
  std::size_t giden = 0;
  std::error_code ec;
  if (toplu) {
    giden = toplu_gonder(soket, ogeler, ec);
    if (ec == std::errc::io_error && yetenek.gso) yetenek.gso = false;  // GSO gönderimde reddedildi
  } else {
    // Only a full socket stops the loop. Other errors drop that packet, which QUIC treats like
    // loss on the network.
    for (; giden < ogeler.size(); ++giden) {
      auto& o = ogeler[giden];
      soket.send_to(asio::buffer(o.veri, o.boy), *o.hedef, 0, ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) break;
    }
  }
  for (std::size_t i = giden; i < ogeler.size(); ++i) {
    auto& o = ogeler[i];
    // The bytes must be copied: the arena and the destination table are reused as soon as this
    // function returns.
    bekleyen_gonderim.push_back({std::vector<std::uint8_t>(o.veri, o.veri + o.boy), *o.hedef, o.parca_boyu});
  }
  ogeler.clear();
  arena_bayt = 0;
  hedef_sayisi = 0;
  grup_acik = false;
  if (!bekleyen_gonderim.empty() && !yazilabilir_bekleniyor) yazilabilirligi_bekle();
}

void UcCekirdek::yazilabilirligi_bekle() {
  yazilabilir_bekleniyor = true;
  soket.async_wait(asio::socket_base::wait_write, [this](const std::error_code& ec) {
    if (ec || kapali) {
      yazilabilir_bekleniyor = false;
      bekleyen_gonderim.clear();
      return;
    }
    while (!bekleyen_gonderim.empty()) {
      // The entry stays at the front of the queue until it has been sent, so the pointers in o
      // remain valid and a full socket leaves it in place for the next attempt.
      auto& b = bekleyen_gonderim.front();
      GonderimOgesi o{b.veri.data(), b.veri.size(), &b.hedef, yetenek.gso ? b.parca : b.veri.size()};
      std::error_code e2;
      std::size_t g = 0;
      if (toplu) {
        g = toplu_gonder(soket, std::span<const GonderimOgesi>(&o, 1), e2);
      } else {
        soket.send_to(asio::buffer(o.veri, o.boy), b.hedef, 0, e2);
        g = (e2 == asio::error::would_block || e2 == asio::error::try_again) ? 0 : 1;
      }
      if (g == 0) {
        yazilabilirligi_bekle();
        return;
      }
      bekleyen_gonderim.pop_front();
    }
    yazilabilir_bekleniyor = false;
    // The flag has to be cleared first, since kirlileri_yaz returns at once while it is set.
    // Connections held back meanwhile get their turn here.
    kirlileri_yaz();
  });
}

void UcCekirdek::kirli_ekle(std::shared_ptr<BaglantiCekirdek> b) {
  // Keeps a connection in the list once, however many calls mark it, so it is written once per
  // round.
  if (std::find(kirli.begin(), kirli.end(), b) == kirli.end()) kirli.push_back(std::move(b));
}

// Bir API çağrısından sonra: tek bir yazma turu planlar, böylece çağrılar paketleri paylaşır.
void UcCekirdek::yazmayi_planla() {
  // Running work writes at its end anyway, so the wish is only recorded. Otherwise a single task
  // is posted, and further calls before it runs add nothing.
  if (yazan_is_suruyor) {
    sonda_yazma_istendi = true;
    return;
  }
  if (yazma_postalandi) return;
  yazma_postalandi = true;
  asio::post(io, [this] {
    yazma_postalandi = false;
    kirlileri_yaz();
  });
}

void UcCekirdek::dis_is_bitti() {
  if (!std::exchange(sonda_yazma_istendi, false)) return;
  // Sırada başka dış iş varsa yazma onlardan sonraya: hepsinin verisi aynı paketlere biner. Sayaç
  // postalanmadan önce artar; yanlış okunsa da yazma yalnız öne alınır ya da planlanır, kaybolmaz.
  if (bekleyen_dis_is.load(std::memory_order_relaxed) == 0)
    kirlileri_yaz();
  else
    yazmayi_planla();
}

// Leaves work for the endpoint thread without waking it. A false result means 16 items were
// already waiting and this one was not queued.
bool UcCekirdek::tembel_birak(std::function<void()> is) {
  // Sınır: bırakılan işler (akış kredileri gibi) uç başka bir şey yapana dek bekler.
  constexpr std::size_t EN_COK_TEMBEL = 16;
  std::lock_guard k(tembel_kilit);
  if (tembel_isler.size() >= EN_COK_TEMBEL) return false;
  tembel_isler.push_back(std::move(is));
  tembel_var.store(true, std::memory_order_release);
  return true;
}

void UcCekirdek::tembelleri_calistir() {
  // İç içe çağrı (tembel bir kabul kabulü dağıtır) bir şey yapmaz: dıştaki döngü bu arada
  // bırakılanları da sırasıyla çalıştırır.
  if (tembeller_calisiyor) return;
  tembeller_calisiyor = true;
  while (tembel_var.load(std::memory_order_acquire)) {
    // The list is swapped out under the lock and run without it, so a task may call tembel_birak
    // itself. The flag is cleared under the same lock; later additions set it again and the loop
    // sees them.
    std::vector<std::function<void()>> isler;
    {
      std::lock_guard k(tembel_kilit);
      isler.swap(tembel_isler);
      tembel_var.store(false, std::memory_order_relaxed);
    }
    for (auto& is : isler) is();
  }
  tembeller_calisiyor = false;
}

void UcCekirdek::kirlileri_yaz() {
  if (yazilabilir_bekleniyor) return;
  // The list is taken over first, because yaz may mark connections dirty again; those belong to
  // the next round.
  auto liste = std::move(kirli);
  kirli.clear();
  for (auto& b : liste) {
    b->yaz();
    if (yazilabilir_bekleniyor) {
      // Soket doldu: kalanlar yazılabilir olunca.
      for (auto& k : liste) kirli_ekle(k);
      break;
    }
  }
  cikisi_gonder();
}

void UcCekirdek::kabul_dagit() {
  while (!kabul_kuyrugu.empty() && !kabul_bekleyenler.empty()) {
    auto b = kabul_kuyrugu.front();
    kabul_kuyrugu.pop_front();
    auto is = kabul_bekleyenler.front();
    kabul_bekleyenler.pop_front();
    // A connection that ended while queued is dropped, and the waiter returns to the front so that
    // it does not lose its turn.
    if (b->durum != BaglantiCekirdek::Durum::Kurulu) {
      kabul_bekleyenler.push_front(is);
      continue;
    }
    is->tamamla(b->tutamak());
  }
}

// The order matters: close packets are produced and sent first, then kapali is set, then
// connections and waiting accepts are completed, and the socket closes last. A second call returns
// at once.
void UcCekirdek::hepsini_kapat() {
  if (kapali) return;
  tembelleri_calistir();  // tembel kabul beklemeleri kaydolsun, aşağıda kapanma hatasıyla bitsin
  // Works on a copy because closing and ending connections may change baglantilar during the loop.
  std::vector<std::shared_ptr<BaglantiCekirdek>> liste;
  for (auto& [k, b] : baglantilar) liste.push_back(b);
  for (auto& b : liste) {
    if (b->durum == BaglantiCekirdek::Durum::Kurulu || b->durum == BaglantiCekirdek::Durum::ElSikisma)
      b->uygulama_kapat(0, "");
  }
  cikisi_gonder();
  kapali = true;
  for (auto& b : liste) {
    KapanmaNedeni n;
    n.tur = KapanmaNedeni::Tur::UcKapandi;
    b->bitir(n);
  }
  kabul_kuyrugu.clear();
  // Moved out first, since completing an operation can run code that touches the waiting list.
  auto bekleyenler = std::move(kabul_bekleyenler);
  for (auto& is : bekleyenler) is->tamamla(Hata("uç nokta kapatıldı"));
  std::error_code hk;
  // Closing cancels the pending read and write waits; their handlers see an error and do not set
  // themselves up again.
  soket.close(hk);
}

void UcCekirdek::sil(BaglantiCekirdek* b) {
  auto it = baglantilar.find(b);
  if (it == baglantilar.end()) return;
  // Keeps the object alive until the end, because erasing the map entries could otherwise destroy
  // b while it is still in use.
  auto tut = it->second;
  for (auto& c : b->cidler) {
    auto ci = cid_haritasi.find(c);
    // The entry is removed only if it still leads to this connection, so an ID now held by another
    // one is left alone.
    if (ci != cid_haritasi.end() && ci->second.get() == b) cid_haritasi.erase(ci);
  }
  b->cidler.clear();
  yarim_birak(*b);
  std::erase(kabul_kuyrugu, tut);
  std::erase(kirli, tut);
  baglantilar.erase(it);
  sayaci_guncelle();
}

UcCekirdek::~UcCekirdek() {
  // İş parçacığı durdu; bağlantılar burada, tek başımıza yıkılır.
  kirli.clear();
  // Connections refer back to this core, so they are released while its members still exist.
  kabul_kuyrugu.clear();
  cid_haritasi.clear();
  baglantilar.clear();
}

bool UcCekirdek::sifirlama_mi(const std::uint8_t* veri, std::size_t n, const SoketAdresi& kaynak) {
  // Anything shorter cannot hold the first byte, the minimum random part and the token.
  if (n < 1 + NGTCP2_MIN_STATELESS_RESET_RANDLEN + NGTCP2_STATELESS_RESET_TOKENLEN) return false;
  // Candidates are collected first because paket_al may change baglantilar. Each gets the packet
  // in turn until one recognises its token and reports durumsuz_sifirlandi.
  std::vector<std::shared_ptr<BaglantiCekirdek>> adaylar;
  for (auto& [k, b] : baglantilar)
    if (b->uzak == kaynak && b->durum == BaglantiCekirdek::Durum::Kurulu) adaylar.push_back(b);
  for (auto& b : adaylar) {
    b->paket_al(veri, n, kaynak);
    if (b->durumsuz_sifirlandi) return true;
  }
  return false;
}

// Drops connections without uygulama_kapat, unlike hepsini_kapat. The endpoint stays open, so a
// later short-header packet from a forgotten peer finds no ID and can be answered with a stateless
// reset.
void UcCekirdek::baglantilari_unut() {
  std::vector<std::shared_ptr<BaglantiCekirdek>> liste;
  for (auto& [k, b] : baglantilar) liste.push_back(b);
  for (auto& b : liste) {
    KapanmaNedeni n;
    n.tur = KapanmaNedeni::Tur::UcKapandi;
    b->bitir(n);
    b->durum = BaglantiCekirdek::Durum::Bitti;
    b->zamanlayici.cancel();
    sil(b.get());
  }
}

UcTutucu::~UcTutucu() {
  if (!c) return;
  auto* k = c.get();
  // Shutdown runs on the endpoint thread, which owns the connection state. The raw pointer is
  // valid because the core is destroyed only after io.run() has returned.
  asio::post(k->io, [k] {
    k->hepsini_kapat();
    k->calisma.reset();
    k->io.stop();
  });
  if (k->is_parcacigi.get_id() == std::this_thread::get_id()) {
    // Son tutamak ucun kendi iş parçacığında bırakıldı (örneğin orada biten bir işin taşıdığı
    // tutamak): burada beklenemez. Kapanış yukarıda sıraya kondu; iş parçacığı io.run()'dan
    // dönünce çekirdeği kendisi siler.
    k->kendini_sil = true;
    // Destroying a joinable std::thread would end the program, so it is detached, and ownership
    // leaves the unique_ptr so that the core is deleted once.
    k->is_parcacigi.detach();
    (void)c.release();
    return;
  }
  // After the join no other thread touches the core, so it can be destroyed here. The thread is
  // not joinable when uc_olustur failed before baslat.
  if (k->is_parcacigi.joinable()) k->is_parcacigi.join();
  c.reset();
}

}  // namespace ic

// ---------------------------------------------------------------- genel arayüz

using ic::BaglantiCekirdek;
using ic::IslemP;
using ic::uc_c;
using ic::ucta;

// ---- Uc

SoketAdresi Uc::yerel_adres() const { return uc_c(uc_)->yerel; }
bool Uc::sunucu() const { return uc_c(uc_)->sunucu_tls != nullptr; }
bool Uc::istemci() const { return uc_c(uc_)->istemci_tls != nullptr; }

std::chrono::nanoseconds Uc::islemci_suresi() const {
  return std::chrono::nanoseconds(ic::is_parcacigi_suresi(uc_c(uc_)->is_parcacigi));
}

// Posted because the flag and the connections belong to the endpoint thread. On release each
// connection is marked dirty so that withheld output is written.
void Uc::gonderimi_beklet(bool beklet) {
  auto* k = uc_c(uc_);
  asio::post(k->io, [k, beklet] {
    k->beklet = beklet;
    if (!beklet) {
      for (auto& [p, b] : k->baglantilar) k->kirli_ekle(b);
      k->kirlileri_yaz();
    }
  });
}

// Reads an atomic counter instead of the map, which belongs to the endpoint thread. The value may
// lag slightly behind.
std::size_t Uc::baglanti_sayisi() const { return uc_c(uc_)->baglanti_sayaci.load(std::memory_order_relaxed); }

void Uc::baglantilari_unut() {
  auto* k = uc_c(uc_);
  asio::post(k->io, [k] { k->baglantilari_unut(); });
}

// Feeds a packet in as if it had arrived on the socket and returns the connection count
// afterwards. It blocks until the endpoint thread is done, so calling it from that thread would
// wait forever; the blocking also keeps the captured references valid.
std::size_t Uc::paketi_isle(std::span<const std::uint8_t> paket, SoketAdresi kaynak) {
  auto* k = uc_c(uc_);
  std::vector<std::uint8_t> kopya(paket.begin(), paket.end());
  std::promise<std::size_t> bitti;
  auto bekle = bitti.get_future();
  asio::post(k->io, [k, &kopya, &kaynak, &bitti] {
    if (!k->kapali) {
      k->paket_isle(kopya.data(), kopya.size(), kaynak);
      k->kirlileri_yaz();
    }
    bitti.set_value(k->baglantilar.size());
  });
  return bekle.get();
}

void Uc::kapat() {
  auto* k = uc_c(uc_);
  asio::post(k->io, [k] { k->hepsini_kapat(); });
}

// Runs on the endpoint thread: checks the endpoint, adapts the address, registers the connection
// and starts the handshake. The operation waits in kurulum_bekleyen until its outcome is known.
Gorev<Sonuc<Baglanti>> Uc::baglan(SoketAdresi hedef, std::string sunucu_adi) {
  auto* k = uc_c(uc_);
  return ucta<Sonuc<Baglanti>>(k, [k, hedef, sunucu_adi](IslemP<Sonuc<Baglanti>> is) {
    if (k->kapali) return is->tamamla(Hata("uç nokta kapatıldı"));
    if (!k->istemci_tls) return is->tamamla(Hata("bu uçta istemci ayarı yok"));
    auto uygun = ic::hedefi_uydur(hedef, k->yerel);
    if (!uygun) return is->tamamla(Hata(fmt::format("adres bu uçla kullanılamaz: {}", hedef.address().to_string())));
    auto b = std::make_shared<BaglantiCekirdek>(*k, false);
    k->baglantilar[b.get()] = b;
    k->sayaci_guncelle();
    Hata h;
    if (!b->istemci_kur(*uygun, sunucu_adi, h)) {
      // The connection was registered before its setup, so a failed setup has to take it out
      // again.
      k->sil(b.get());
      return is->tamamla(h);
    }
    b->kurulum_bekleyen = is;
    // A weak reference avoids a cycle: the connection holds the operation, and the operation holds
    // this cancel handler.
    std::weak_ptr<BaglantiCekirdek> w = b;
    is->iptal_ = [w] {
      auto b = w.lock();
      if (!b) return;
      // Taken out before closing, so that the close cannot complete the operation first and the
      // caller receives the cancellation error.
      auto i = std::move(b->kurulum_bekleyen);
      b->uygulama_kapat(0, "");
      b->uc.cikisi_gonder();
      if (i) i->tamamla(ic::iptal_hatasi());
    };
    b->kirlet();
  });
}

// Queues the operation and tries to match it at once, so an already established connection is
// delivered without waiting. Waiters are served in order of arrival.
Gorev<Sonuc<Baglanti>> Uc::kabul_et() {
  auto* k = uc_c(uc_);
  return ucta<Sonuc<Baglanti>>(k, [k](IslemP<Sonuc<Baglanti>> is) {
    if (k->kapali) return is->tamamla(Hata("uç nokta kapatıldı"));
    if (!k->sunucu_tls) return is->tamamla(Hata("bu uçta sunucu ayarı yok"));
    k->kabul_bekleyenler.push_back(is);
    std::weak_ptr<ic::Islem<Sonuc<Baglanti>>> w = is;
    is->iptal_ = [k, w] {
      auto i = w.lock();
      if (!i) return;
      std::erase(k->kabul_bekleyenler, i);
      i->tamamla(ic::iptal_hatasi());
    };
    k->kabul_dagit();
  });
}

// ---------------------------------------------------------------- uç kurucuları

namespace {

// Takes over the raw handle and builds the endpoint around it. baslat comes after the settings
// because it starts the thread that reads them.
Sonuc<Uc> uc_olustur(asio::ip::udp::socket::native_handle_type tutamak, asio::ip::udp proto,
                     std::shared_ptr<const ic::SunucuTlsIc> sunucu, std::shared_ptr<const ic::IstemciTlsIc> istemci,
                     UcSecenekleri secenek) {
  auto tutucu = std::make_shared<ic::UcTutucu>();
  tutucu->c = std::make_unique<ic::UcCekirdek>();
  auto& c = *tutucu->c;
  std::error_code ec;
  c.soket.assign(proto, tutamak, ec);
  if (ec) {
    // assign failed, so the socket object does not own the handle and it must be closed by hand.
    // After a successful assign the socket closes it.
    ic::tutamak_kapat(tutamak);
    c.calisma.reset();
    return Hata("UDP soketi kullanılamadı: " + ec.message());
  }
  c.yerel = c.soket.local_endpoint(ec);
  if (ec) {
    c.calisma.reset();
    return Hata("UDP soketinin adresi okunamadı: " + ec.message());
  }
  c.sunucu_tls = std::move(sunucu);
  c.istemci_tls = std::move(istemci);
  c.tasima = secenek.tasima ? secenek.tasima : tasima_ayari();
  c.suzgec = std::move(secenek.paket_suzgeci);
  c.el_sikisma_siniri = secenek.el_sikisma;
  c.toplu = secenek.toplu_gc;
  c.yerel_buyuk = secenek.yerel_buyuk_paket;
  c.tutucu = tutucu;
  c.baslat();
  Uc u;
  u.uc_ = std::move(tutucu);
  return u;
}

// Soketin sahipliğini kendi io_context'imize taşır.
Sonuc<Uc> sokette_kur(asio::ip::udp::socket soket, std::shared_ptr<const ic::SunucuTlsIc> sunucu,
                      std::shared_ptr<const ic::IstemciTlsIc> istemci, UcSecenekleri secenek) {
  std::error_code ec;
  auto yerel = soket.local_endpoint(ec);
  if (ec) {
    soket.close(ec);
    return Hata("UDP soketinin adresi okunamadı: " + ec.message());
  }
  // Read before release, since the protocol is needed to assign the bare handle to the new socket.
  auto proto = yerel.protocol();
  auto tutamak = soket.release(ec);
  if (ec) {
    soket.close(ec);
    return Hata("UDP soketi devralınamadı: " + ec.message());
  }
  return uc_olustur(tutamak, proto, std::move(sunucu), std::move(istemci), std::move(secenek));
}

Sonuc<asio::ip::udp::socket> soket_bagla(asio::io_context& io, const SoketAdresi& adres, bool cift_yigin) {
  asio::ip::udp::socket s(io);
  std::error_code ec;
  ec = udp_soketi_ac(s, adres.protocol());
  // Dual-stack mode has to be chosen before bind. Each step runs only if ec is still clear, so the
  // first error is the one reported.
  if (!ec && cift_yigin) s.set_option(asio::ip::v6_only(false), ec);
  if (!ec) s.bind(adres, ec);
  if (ec) return Hata(fmt::format("UDP soketi {} adresine bağlanamadı: {}", fmt::format("{}:{}", adres.address().to_string(), adres.port()), ec.message()));
  return s;
}

// Serves only for opening and binding sockets. Nothing asynchronous is started on it, and
// sokette_kur moves the handle to the endpoint's own io_context.
asio::io_context& gecici_io() {
  static asio::io_context io;
  return io;
}

}  // namespace

Sonuc<Uc> istemci_ucu_kur(std::string_view etiket, UcSecenekleri secenek) {
  // Prefers one IPv6 socket that also reaches IPv4 targets through mapped addresses, and falls
  // back to plain IPv4 where that cannot be opened. Port 0 leaves the choice to the kernel.
  auto s = soket_bagla(gecici_io(), SoketAdresi(asio::ip::address_v6::any(), 0), true);
  if (!s) {
    s = soket_bagla(gecici_io(), SoketAdresi(asio::ip::address_v4::any(), 0), false);
    if (!s) return basarisiz(std::move(s).hata());
  }
  auto tls = ic::istemci_tls_kur(etiket);
  if (!tls) {
    std::error_code hk;
    s->close(hk);
    return basarisiz(std::move(tls).hata());
  }
  return sokette_kur(std::move(*s), nullptr, std::move(*tls), std::move(secenek));
}

Sonuc<Uc> es_ucu_kur(UcSecenekleri secenek) { return istemci_ucu_kur(OTURUM_ETIKETI, std::move(secenek)); }
Sonuc<Uc> sinyal_ucu_kur(UcSecenekleri secenek) { return istemci_ucu_kur(SINYAL_ETIKETI, std::move(secenek)); }

// Takes ownership of the socket, so it is closed here if the TLS setup fails.
Sonuc<Uc> ucu_sokete_kur(asio::ip::udp::socket soket, bool sunucu, UcSecenekleri secenek) {
  secenek.yerel_buyuk_paket = false;
  if (sunucu) {
    auto tls = ic::sunucu_tls_kur(OTURUM_ETIKETI, secenek.yanlis_anahtarla_imzala);
    if (!tls) {
      std::error_code hk;
      soket.close(hk);
      return basarisiz(std::move(tls).hata());
    }
    return sokette_kur(std::move(soket), std::move(*tls), nullptr, std::move(secenek));
  }
  auto tls = ic::istemci_tls_kur(OTURUM_ETIKETI);
  if (!tls) {
    std::error_code hk;
    soket.close(hk);
    return basarisiz(std::move(tls).hata());
  }
  return sokette_kur(std::move(soket), nullptr, std::move(*tls), std::move(secenek));
}

Sonuc<Uc> sunucu_ucu_kur(SoketAdresi adres, std::string_view etiket, UcSecenekleri secenek) {
  // TLS is prepared before the socket is bound, so a failure here leaves no socket to close.
  auto tls = ic::sunucu_tls_kur(etiket, secenek.yanlis_anahtarla_imzala);
  if (!tls) return basarisiz(std::move(tls).hata());
  auto s = soket_bagla(gecici_io(), adres, false);
  if (!s) return basarisiz(std::move(s).hata());
  return sokette_kur(std::move(*s), std::move(*tls), nullptr, std::move(secenek));
}

Sonuc<Uc> host_ucu_kur(SoketAdresi adres, UcSecenekleri secenek) {
  return sunucu_ucu_kur(adres, OTURUM_ETIKETI, std::move(secenek));
}

namespace {

// Sınırlı beklemenin işlemi. Bekleme bırakılırsa (zaman aşımı) ve bağlantı yine de kurulduysa
// açık kalmasın: kimse onu kullanmayacak.
Gorev<Sonuc<Baglanti>> baglan_ya_da_kapat(Uc uc, SoketAdresi adres) {
  std::string ad(SUNUCU_ADI);
  auto b = co_await uc.baglan(adres, ad);
  // Cancellation can arrive when the connection is already established, and baglan then still
  // returns it. The state is therefore read after the wait.
  auto durum = co_await asio::this_coro::cancellation_state;
  if (b && durum.cancelled() != asio::cancellation_type::none) b->kapat(0, "");
  co_return b;
}

}  // namespace

// Repeats the cheap checks of baglan so that their errors come back before the bounded wait
// starts. The rest runs in a separate operation limited by sinir.
Gorev<SinirliSonuc<Sonuc<Baglanti>>> baglantiyi_bekle(Uc uc, SoketAdresi adres, BeklemeSuresi sinir) {
  using S = SinirliSonuc<Sonuc<Baglanti>>;
  // Hemen bilinen hatalar beklemeden döner: işlem önce ilerletilir, bitmişse sonucu verilir.
  if (!uc) co_return S(Sonuc<Baglanti>(Hata("uç nokta yok")));
  auto* k = uc_c(uc.uc_);
  if (!k->istemci_tls) co_return S(Sonuc<Baglanti>(Hata("bu uçta istemci ayarı yok")));
  if (!ic::hedefi_uydur(adres, k->yerel))
    co_return S(Sonuc<Baglanti>(Hata(fmt::format("adres bu uçla kullanılamaz: {}", adres.address().to_string()))));
  // The endpoint moves into the operation, which keeps it alive while the connection attempt runs.
  auto islem = baglan_ya_da_kapat(std::move(uc), adres);
  co_return co_await sinirli_bekle(std::move(islem), sinir);
}

// For 1200 bytes: 10 * 1200 = 12000 is below 14720, so 12000. For 9000: the larger of 18000 and
// 14720 is below 90000, so 18000. Large packets thus start with two packets, not ten.
std::uint64_t gercek_ilk_pencere(std::size_t udp_yuku) {
  // RFC 9002: en çok 10 paket, en az 2 paket ya da 14720 bayt.
  return std::min<std::uint64_t>(10 * udp_yuku, std::max<std::uint64_t>(2 * udp_yuku, 14720));
}

}  // namespace kestrova
