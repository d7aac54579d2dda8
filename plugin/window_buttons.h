// The buttons every window of the plug-in ends with: "&Ok", and "&Fermer" or "&Annuler",
// with their icons and tips.
#pragma once

#include "host/base/cp1252.h"
#include "host/window/window.h"

namespace plugin {

// "&Ok": "Cliquer ici pour valider l'opération".
inline host::Control ok_button(int id) {
  return {.id = id,
          .name = "OKBUTTON",
          .kind = host::ControlKind::kButton,
          .text = "&Ok",
          .icon = "Ok_petit.ico",
          .tip = host::cp("Cliquer ici pour valider l'opération")};
}

// "&Fermer": "Cliquer ici pour fermer la fenêtre"; `name` as the window's script knows it
// ("CANCELBUTTON", or "CLOSE").
inline host::Control close_button(int id, const char* name = "CANCELBUTTON") {
  return {.id = id,
          .name = name,
          .kind = host::ControlKind::kButton,
          .text = "&Fermer",
          .icon = "Quitter.ico",
          .tip = host::cp("Cliquer ici pour fermer la fenêtre")};
}

// "&Annuler": "Cliquer ici pour annuler l'opération".
inline host::Control cancel_button(int id) {
  return {.id = id,
          .name = "CANCELBUTTON",
          .kind = host::ControlKind::kButton,
          .text = "&Annuler",
          .icon = "annul.ico",
          .tip = host::cp("Cliquer ici pour annuler l'opération")};
}

}  // namespace plugin
