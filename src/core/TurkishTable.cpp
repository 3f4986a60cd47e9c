/*
 * Holds the pairs of English and Turkish texts that Texts.cpp loads into its lookup hash. Where a
 * translation needs another word order, its placeholders are numbered: when 2 of 5 files failed,
 * the Turkish row names the total first, so %2$d stands for 5 and %1$d for 2.
 */
#include <cstddef>

namespace kestrove {

// Texts.cpp declares this struct again for itself, so the members, their types and their order
// must stay alike in both places.
struct TextPair {
    const char* english;
    const char* turkish;
};

// English key, Turkish text. Keys are compared exactly: "Clear ", "Tick " and "Drop " end in a
// blank on purpose, to keep them apart from "Clear", "Tick" and "Drop".
extern const TextPair turkishTable[] = {
    {"Drop", "Bırak"},
    {"Quick tools", "Hızlı araçlar"},
    {"%d files", "%d dosya"},
    {"Awake until %@", "%@ saatine kadar uyanık"},
    {"%@ copied", "%@ kopyalandı"},
    {"%d of %d failed: %@", "%2$d dosyadan %1$d tanesi olmadı: %3$@"},
    {"First %d seconds", "İlk %d saniye"},
    {"Kestrove %@ is out", "Kestrove %@ çıktı"},
    {"Install Kestrove %@", "Kestrove %@ sürümünü kur"},
    {"Several steps in one drop. These are for: %@", "Tek bırakışta birkaç adım. Bunlar şunun için: %@"},
    {"The first %d are on the dial.", "İlk %d tanesi kadranda görünür."},
    {"Across: %d", "Yan yana: %d"},
    {"Save %d pictures", "%d görseli kaydet"},
    {"Save %d parts", "%d parçayı kaydet"},
    {"About %@, instead of %@", "Yaklaşık %@, şu an %@"},
    {"Clear ", "Saydam"},
    {"Tick ", "Tık"},
    {"Drop ", "Damla"},
    {"%@ is already used for %@.", "%@ zaten %@ için kullanılıyor."},
    {"%d saved", "%d kayıt"},
    {"Version %@", "Sürüm %@"},
    {"Saved to %@", "%@ klasörüne kaydedildi"},
    {"%d couldn't be put back", "%d dosya geri konamadı"},
    {"%@ moved to the Trash", "%@ Çöp Sepeti'ne taşındı"},
    {"%d files moved", "%d dosya taşındı"},
    {"Undo moving %d files", "%d dosyanın taşınmasını geri al"},
    {"Tick", "Onay işareti"},
    {"Clear", "Temizle"},
    {"Shown for the first of %d pictures", "%d görselin ilki için gösteriliyor"},
    {"Page %d", "Sayfa %d"},
    {"Save %d pages", "%d sayfayı kaydet"},
};

// Counted here because Texts.cpp declares the array without a length. Without extern, a const at
// namespace scope would be local to this source and Texts.cpp couldn't link to it.
extern const std::size_t turkishTableSize = sizeof(turkishTable) / sizeof(turkishTable[0]);

} // namespace kestrove
