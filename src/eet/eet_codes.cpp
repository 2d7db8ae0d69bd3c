/*
 * Turns the numeric codes of EET answers into Czech sentences through two separate switches,
 * because a number means different things as an error and as a warning: 6 is a malformed EIČ in
 * one and a wrong unit number in the other.
 */
#include "eet/eet_codes.h"

namespace valmorka {

std::string eetV4ErrorText(int32_t code) {
    switch (code) {
    // Codes -1 and 8 are the two whose text promises another sending.
    case -1:
        return "Dočasná technická chyba na straně EET; tržba bude odeslána znovu později.";
    case 0:
        return "Zpráva v ověřovacím režimu byla zpracována; tržba tím není zaevidována.";
    case 2:
        return "EET nepřijala zprávu: kódování XML není platné.";
    case 3:
        return "EET nepřijala zprávu: nevyhověla kontrole XML schématu.";
    case 4:
        return "EET nepřijala zprávu: neplatný podpis nebo certifikát pokladny.";
    case 6:
        return "EET nepřijala zprávu: EIČ poplatníka má chybnou strukturu. Zkontrolujte EIČ v nastavení.";
    case 7:
        return "EET nepřijala zprávu: datová zpráva je příliš velká.";
    case 8:
        return "EET zprávu nezpracovala kvůli technické chybě nebo chybě dat; tržba bude odeslána znovu "
               "později.";
    // Codes without a case, such as 5, end here; the text leaves the number out, so the caller has
    // to add it.
    default:
        return "EET odmítla zprávu s neznámým kódem chyby.";
    }
}

std::string eetV4WarningText(int32_t code) {
    switch (code) {
    case 1:
        return "EIČ v nastavení se neshoduje s EIČ v certifikátu pokladny.";
    case 2:
        return "EIČ pověřujícího poplatníka má chybný formát.";
    case 4:
        return "Datum a čas tržby jsou pozdější než čas přijetí zprávy: zkontrolujte hodiny počítače.";
    case 5:
        return "Datum a čas tržby jsou výrazně v minulosti: zkontrolujte hodiny počítače.";
    case 6:
        return "Číslo evidenční jednotky neodpovídá formátu přiděleného čísla.";
    case 7:
        return "EIČ pověřujícího se shoduje s EIČ poplatníka.";
    default:
        return "Varování EET s neznámým kódem.";
    }
}

} // namespace valmorka
