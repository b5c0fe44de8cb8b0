#pragma once
// What the property register brings to a run: Generalidades > "Conceptos" (IMP11, the concepts
// screen `frmconcep`), "Edición de Tablas" (IMP12, the parameter-tables list `frmtablas`) and
// "Parametrizar" (IMP13, the general-parameters list `frmparam`).

namespace shell::ui {
class Application;
}

namespace reg::ui {

void registerModule(shell::ui::Application& app);

}  // namespace reg::ui
