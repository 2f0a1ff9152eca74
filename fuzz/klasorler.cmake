# Fuzz derlemesinin uygulama kaynakları: yalnız hedeflerin ulaştığı klasörler (ve başka bir
# klasörden tek tük dosyalar) derlenir; çekirdeğin hepsi derlenir. Bir hedef buradakilerin dışına
# ulaşırsa bağlama "undefined reference" ile düşer; klasör ya da dosya buraya eklenir.
set(FUZZ_UYGULAMA_KLASORLERI kayitlar defter hesap hizmet hizli goruntuleyici boru)
set(FUZZ_UYGULAMA_DOSYALARI
  arayuz/bilesenler_modeli.cpp  # hizli_bilgi: ilk_karakterler
)
