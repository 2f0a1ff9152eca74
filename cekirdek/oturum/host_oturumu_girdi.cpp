// Hostun girdi akışı: oturumun girdi iş parçacığı ve akışın okuyucusu. Okuyucu çerçeveleri bu iş
// parçacığında okur ve her olayı (oturum tam denetim izni verdiyse) uygulayıcının kilidi altında
// uygular; uygulayıcının beklemeleri oturumun yürütücüsünü bekletmez.
#include <mutex>

#include <fmt/format.h>

#include "cekirdek/goruntu/girdi.hpp"
#include "cekirdek/oturum/host_oturumu_ic.hpp"
#include "cekirdek/tel/calisma_sonu.hpp"

namespace kestrova {

using namespace oturum_ic;

namespace host_ic {

namespace {

void surec_sonuna_dek_tut(std::shared_ptr<asio::io_context> io) {
  static std::mutex kilit;
  static auto* tutulanlar = new std::vector<std::shared_ptr<asio::io_context>>;
  std::lock_guard k(kilit);
  tutulanlar->push_back(std::move(io));
}

}  // namespace

GirdiIsi::GirdiIsi() : io_(std::make_shared<asio::io_context>(1)) {
  tutucu_.emplace(io_->get_executor());
  is_.emplace_back([io = io_] { io->run(); });
}

GirdiIsi::~GirdiIsi() {
  // Oturum durdurmadan bırakıldıysa (eşyordamı yok edildiyse) burada durur.
  durdur(std::chrono::seconds(2));
}

void GirdiIsi::baslat(Gorev<void> okuyucu) {
  // İptal sinyali de görev de iş parçacığının kendisinde kurulur (sinyal iş parçacığı güvenli değil).
  asio::post(*io_, [this, g = std::move(okuyucu)]() mutable {
    if (dur_->load()) return;
    auto s = std::make_shared<asio::cancellation_signal>();
    sinyaller_.push_back(s);
    asio::co_spawn(*io_, std::move(g), asio::bind_cancellation_slot(s->slot(), [s](std::exception_ptr e) {
                     if (!e) return;
                     try {
                       std::rethrow_exception(e);
                     } catch (const std::exception& x) {
                       host_satiri_yaz(fmt::format("girdi akışı beklenmedik biçimde bitti: {}", x.what()));
                     } catch (...) {
                       host_satiri_yaz("girdi akışı beklenmedik biçimde bitti");
                     }
                   }));
  });
}

void GirdiIsi::durdur(std::chrono::milliseconds sure) {
  if (!tutucu_) return;
  dur_->store(true);
  asio::post(*io_, [this] {
    for (auto& s : sinyaller_) s->emit(asio::cancellation_type::terminal);
    sinyaller_.clear();
  });
  tutucu_.reset();
  // Okumanın iptali uç iş parçacığından bu io_context'e döner; o gelene dek io yaşamalı. Süre içinde
  // gelmezse io durdurulur ve süreç sonuna dek tutulur: geç gelen sonuç yok edilmiş bir io'ya
  // postalanmasın.
  if (!kalan_isleri_bekle(*io_, is_, sure)) surec_sonuna_dek_tut(io_);
}

namespace {

Gorev<void> girdileri_oku(std::shared_ptr<OturumSunucusu> sunucu, bool tam_denetim,
                          std::shared_ptr<std::atomic<bool>> dur, std::shared_ptr<AlmaAkisi> akis) {
  for (;;) {
    auto govde = co_await cerceve_al(*akis);
    if (!govde || dur->load()) break;
    auto olay = ikili_coz<GirdiOlayi>(*govde);
    if (!olay.tamam()) break;
    if (!tam_denetim) continue;  // yalnız izleme: okunur, uygulanmaz
    OturumSunucusu& s = *sunucu;
    if (!s.girdi) continue;
    std::lock_guard k(s.girdi_kilidi);
    s.girdi->olay_uygula(olay.deger());
  }
  akis->durdur(0);
}

}  // namespace

void girdi_akisini_baslat(OturumOrtagi& o, std::shared_ptr<AlmaAkisi> akis) {
  // Oturumun sonunda, görevler iptal edilirken tür baytı okunmuş bir akış: uygulanmaz.
  if (o.girdi_durdu) {
    akis->durdur(0);
    return;
  }
  if (!o.girdi_isi) o.girdi_isi = std::make_shared<GirdiIsi>();
  o.girdi_isi->baslat(girdileri_oku(o.sunucu, o.tam_denetim, o.girdi_isi->durdu(), std::move(akis)));
}

Gorev<void> girdi_isini_durdur(OturumOrtagi& o) {
  o.girdi_durdu = true;
  auto g = std::move(o.girdi_isi);
  if (!g) co_return;
  // Okuyucu durunca oturumun basılı bıraktıkları (görüntüleyici bir tuş ya da düğme basılıyken
  // kapandı, bağlantı koptu) bırakılır: host bir sonraki oturuma dek Shift'i, Ctrl'i basılı tutmasın.
  auto durdur = [g, s = o.sunucu] {
    g->durdur(std::chrono::seconds(2));
    if (s->girdi) {
      std::lock_guard k(s->girdi_kilidi);
      s->girdi->hepsini_birak();
    }
    return true;
  };
  (void)co_await bloklu_calistir(std::move(durdur));
}

}  // namespace host_ic
}  // namespace kestrova
