/*
 * Finds a message by its number in a fixed table of French and English pairs. The views returned
 * refer to string literals, so they stay valid for the whole run.
 */
#include "core/ui_text.h"

#include <array>
#include <utility>

namespace {

struct TextPair {
    int id;
    std::string_view french;
    std::string_view english;
};

constexpr TextPair texts[] = {
    {10, " TAVRIL - Anomalie", " TAVRIL - Warning"},
    {11, " TAVRIL - Erreur fatale", " TAVRIL - Fatal error"},
    {12, " TAVRIL - Confirmation", " TAVRIL - Acknowledgment"},
    {16,
     "Si l'anomalie persiste, réinititialisez\nl'ordinateur émulé ou modifiez les\noptions avant "
     "de "
     "cliquer sur OK",
     "In case of repetitive warning,\nreset emulated computer or modify\noptions settings before "
     "clicking OK"},
    {20, "Erreur d'ouverture du fichier K7", "K7 file open error"},
    {22, "Fin de cassette. Rembobinage nécessaire.", "End of tape. Please rewind."},
    {24, "Fichier K7 protégé en écriture", "K7 is write protected"},
    {26, "Le fichier de l'imprimante tavril-printer.txt ne peut pas être écrit",
     "The printer file tavril-printer.txt cannot be written"},
};

} // namespace

// Language 1 gives English and any other value French, so ui_text(20, 1) returns "K7 file open
// error".
std::string_view ui_text(int id, int language) {
    for (const TextPair& t : texts)
        if (t.id == id) return language == 1 ? t.english : t.french;
    // An id without an entry, such as 13, gives a visible placeholder instead of an empty text.
    return "?";
}
