#include "app/window_texts.h"

#include <algorithm>

namespace v5 {

const TranslatableText* WindowTexts::Find(int number) const {
  auto it =
      std::find_if(entries.begin(), entries.end(), [number](const auto& e) { return e.number == number; });
  return it == entries.end() ? nullptr : &*it;
}

const WindowTexts& Form1Texts() {
  static const WindowTexts texts{
      "Form1",
      {
          {1, "Form1", "Caption", "Vandu5 - Firmware download (ver.2.0)"},
          {10, "OpenDialog", "Title", "Vyber soubor ..."},
          {12, "Clear1", "Caption", "Clear"},
          {13, "SaveLog1", "Caption", "Uložit log..."},
          {14, "IdHTTP1", "Request.ContentType", "text/html"},
          {15, "IdHTTP1", "Request.Accept", "text/html, */*"},
          {16, "IdHTTP1", "Request.UserAgent", "Mozilla/3.0 (compatible; Indy Library)"},
          {18, "Label4", "Caption", "Soubor FW :"},
          {21, "LMDButton1", "Caption", "Pošli"},
          {31, "LMDButton2", "Caption", "Crypt"},
          {34, "Label5", "Caption", "Verze"},
          {36, "Rporadi", "Caption", "Pořadí"},
          {37, "Rporadi", "Items", "MPFS - CF - FW\r\nFW - CF - MPFS"},
          {45, "Lres", "Caption", "Restart"},
          {61, "Label2", "Caption", "IP adresa Vandu5"},
          {62, "LMDButton5", "Caption", "Pošli vše"},
          {63, "Label1", "Caption", "Soubor MPFS :"},
          {64, "LMDButton3", "Caption", "Pošli"},
          {65, "mpfsname", "Filter", "BIN|*.bin"},
          {66, "mpfsname", "DefaultExt", "bin"},
          {67, "Label3", "Caption", "Soubor konfigurace :"},
          {68, "cfname", "Filter", "VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8"},
          {69, "cfname", "DefaultExt", "vnd"},
          {70, "LMDButton4", "Caption", "Pošli"},
          {71, "uleth", "Hint", "IP adr., Maska. Brana, DNS server"},
          {72, "uleth", "Caption", "Ulož eth."},
          {73, "ulad", "Hint", "Uložit kalibrační konstanty"},
          {74, "ulad", "Caption", "Ulož AD"},
          {75, "Lres", "Hint", "Restart po upgrade"},
          {76, "chcf", "Hint", "Zobraz panel kofigurace"},
          {77, "chcf", "Caption", "Konfig."},
          {78, "chmpfs", "Hint", "Zobraz panel MPFS"},
          {79, "chmpfs", "Caption", "MPFS"},
          {80, "Charp", "Hint", "Vymazat ARP záznam před  upgradem"},
          {81, "Charp", "Caption", "ARP"},
          {82, "chds", "Hint", "Uložit sériová čísla teploměrů"},
          {83, "chds", "Caption", "Ulož DS"},
          {84, "chclog", "Hint", "Vymazat výpis před odesláním dat"},
          {85, "chclog", "Caption", "Clear Log"},
          {86, "chzal", "Hint", "Vytvoření zálohy"},
          {87, "chzal", "Caption", "Záloha"},
      }};
  return texts;
}

const WindowTexts& FloginTexts() {
  static const WindowTexts texts{"Flogin",
                                 {
                                     {1, "Flogin", "Caption", "Login"},
                                     {2, "Label1", "Caption", "Jméno"},
                                     {3, "Label2", "Caption", "Heslo"},
                                     {4, "LMDButton1", "Caption", "OK"},
                                     {5, "LMDButton2", "Caption", "Zruš"},
                                     {6, "ulpass", "Caption", "Uložit heslo"},
                                 }};
  return texts;
}

}  // namespace v5
