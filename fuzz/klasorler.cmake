# Fuzz derlemesinin uygulama kaynakları: yalnız hedeflerin ulaştığı dosyalar derlenir (çekirdeğin
# hepsi derlenir). Bir hedef buradakilerin dışına ulaşırsa bağlama "undefined reference" ile düşer;
# dosya buraya eklenir. Ulaşılmayan dosyalar (görüntüleyicinin, hesabın ve kanalın eşyordamlı
# akışları) derlemenin yarısından fazlasını tutuyordu. Bütün dosyalara ulaşıldığından kitaplık
# birleşik de derlenebilir.
set(FUZZ_UYGULAMA_DOSYALARI
  arayuz/bilesenler_modeli.cpp
  arayuz/goruntuleyici_sureci.cpp
  arayuz/goruntuleyici_sureci_linux.cpp
  boru/boru_iletileri.cpp
  defter/defter_istemcisi.cpp
  defter/ice_aktarim.cpp
  defter/kasa.cpp
  defter/takma_ad.cpp
  goruntuleyici/pano_izleyici.cpp
  goruntuleyici/pano_izleyici_linux.cpp
  goruntuleyici/pano_ozelligi.cpp
  hesap/api_istemcisi.cpp
  hesap/bilet.cpp
  hesap/cihaz_kaydi.cpp
  hesap/curl_kitapligi_linux.cpp
  hesap/hesap.cpp
  hesap/sosyal.cpp
  hesap/sunucu_guveni.cpp
  hesap/yerel_dinleyici_linux.cpp
  hizli/hizli_bilgi.cpp
  hizmet/devir_linux.cpp
  hizmet/hizmet_yoneticisi.cpp
  hizmet/host_hizmet.cpp
  hizmet/host_hizmet_linux.cpp
  hizmet/logind_linux.cpp
  hizmet/oturum_kullanicisi_linux.cpp
  hizmet/oturum_tablosu.cpp
  hizmet/oturum_tablosu_linux.cpp
  hizmet/pano_dosyalari.cpp
  hizmet/pano_dosyalari_linux.cpp
  hizmet/pano_tanisi.cpp
  hizmet/pano_tanisi_linux.cpp
  hizmet/surec_linux.cpp
  hizmet/x_secimi_linux.cpp
  kayitlar/bilinen_bilgisayarlar.cpp
  kayitlar/dosya_islemleri_linux.cpp
  kayitlar/hesap_linux.cpp
  kayitlar/json.cpp
  kayitlar/kayit_bicimleri.cpp
  kayitlar/kayit_defteri.cpp
  kayitlar/kayit_siralama.cpp
  kayitlar/klasorler.cpp
  kayitlar/klasorler_linux.cpp
  kayitlar/koruma.cpp
  kayitlar/koruma_linux.cpp
  kayitlar/ortam.cpp
  kayitlar/veri_dosyalari.cpp
  kayitlar/veri_dosyalari_linux.cpp
)
