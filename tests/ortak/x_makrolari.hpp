// X başlıklarını içeren bir sınama kaynağının sonunda içerilir: birleşik derlemede sonraki
// kaynaklar GoogleTest'i içerir, X'in `None`, `Bool`, `Status`, `True`, `False` makroları orada
// GoogleTest'in adlarıyla çakışmasın. Her içerilişte yeniden uygulanır (bir kez içerme koruması yok).
#undef None
#undef Bool
#undef Status
#undef True
#undef False
