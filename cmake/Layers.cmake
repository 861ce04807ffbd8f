# One library per folder, each exposing its own folder and nothing else: its headers are included
# as "<folder>/<Header>.h" by the targets that link it. A folder therefore reaches only the folders
# its library links, all of them below it, and an include from a higher folder does not compile.
#
#   base        the program's identity, the per-user folder, the log, safe small-file reading
#               and atomic writing, parser limits, an I/O context with its thread
#               (juce_core, Boost.Asio)
#   settings    the per-user settings file                 (base, JUCE's data structures)
#   protocol    the wire formats: device kinds and identities, link packets, control states,
#               the discovery requests and the unit record
#   system      the units the show expects, their roles and channel names, the system file and
#               the file of their last known states, and the lock their writers share
#               (protocol, base)
#   devicelink  the link workers and their manager         (protocol, base)
#   discovery   the network sweep and the direct requests  (protocol, base)
#   control     the operator's rules                       (devicelink, discovery)
#   supervision the system supervised: expected units' states, the run's alerts, the units that
#               came back different, the program's edits of its system, the overview  (control, system)
#   presets     presets: the file format, the store, save and recall  (control, system)
#   osc         show control over OSC                      (presets, supervision, control)
#   web         the web remote: its page, server and access (presets, supervision, control)
#   ui          the window's components                    (control, supervision, presets, settings, JUCE's GUI modules)
#   app         the application                            (ui, osc, web)
#   cli         the command line, rvx-remote               (presets, supervision, control, settings; no GUI module)

# rvx_layer(TARGET FOLDER): TARGET's headers are reached as "<last part of FOLDER>/<Header>.h".
function(rvx_layer target folder)
    get_filename_component(name "${folder}" NAME)
    set(root "${PROJECT_BINARY_DIR}/layers/${name}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${name}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
