# The companion mods: each mod's Java sources (with the shared ones from mods/common, given the
# mod's own package) are compiled once, for the oldest Java its builds run on; each build is a jar of
# those classes, the mod's resources, its fabric.mod.json and a manifest naming the build. The jars
# are embedded into the core.
#
# The classes that hook into the game (entry points, mixins) need the game and its mod loader and
# are not built here, so the metadata names none of them: a jar loads and does nothing in the game.
# tests/java/.../JarCheck.java holds every jar to that.
find_package(Java 17 REQUIRED COMPONENTS Development)

set(QM_MODS_OUT ${CMAKE_BINARY_DIR}/mods)
set(QM_MOD_JARS)
set(QM_MOD_JAR_CHECKS)

# qm_mod_classes(NAME PKG JAVA COMMON... VARS...) compiles mods/NAME/src plus the named common
# templates for Java release JAVA.
function(qm_mod_classes name pkg java)
  cmake_parse_arguments(M "" "" "COMMON;VARS" ${ARGN})
  set(gen ${QM_MODS_OUT}/${name}/gen)
  string(REPLACE "." "/" pkgdir ${pkg})
  set(PKG ${pkg})
  foreach(kv IN LISTS M_VARS)
    string(FIND "${kv}" "=" eq)
    string(SUBSTRING "${kv}" 0 ${eq} k)
    math(EXPR vstart "${eq} + 1")
    string(SUBSTRING "${kv}" ${vstart} -1 v)
    set(${k} "${v}")
  endforeach()
  set(sources)
  foreach(c IN LISTS M_COMMON)
    configure_file(${PROJECT_SOURCE_DIR}/mods/common/${c}.java.in ${gen}/${pkgdir}/${c}.java @ONLY)
    list(APPEND sources ${gen}/${pkgdir}/${c}.java)
  endforeach()
  if(CLASS)
    # The settings class has the mod's own name.
    file(RENAME ${gen}/${pkgdir}/Config.java ${gen}/${pkgdir}/${CLASS}.java)
    list(TRANSFORM sources REPLACE "/Config\\.java$" "/${CLASS}.java")
  endif()
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/mods/${name}/src/*.java)
  list(APPEND sources ${own})
  set(classes ${QM_MODS_OUT}/${name}/classes)
  add_custom_command(OUTPUT ${QM_MODS_OUT}/${name}/classes.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release ${java} -encoding UTF-8 -Xlint:-options -nowarn -d ${classes} ${sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${QM_MODS_OUT}/${name}/classes.stamp
    DEPENDS ${sources}
    COMMENT "Compiling the ${name} mod" VERBATIM)
  set_property(GLOBAL PROPERTY QM_MOD_${name}_SOURCES ${sources})
  set_property(GLOBAL PROPERTY QM_MOD_${name}_JAVA ${java})
endfunction()

# qm_mod_jar(NAME BUILD JAR GAME [RANGE r]) packs one build of mod NAME into QM_MODS_OUT/JAR.
function(qm_mod_jar name build jar game)
  cmake_parse_arguments(J "" "RANGE" "" ${ARGN})
  set(RANGE "${J_RANGE}")
  set(dir ${QM_MODS_OUT}/${name}/${build})
  configure_file(${PROJECT_SOURCE_DIR}/mods/${name}/fabric.mod.json.in ${dir}/fabric.mod.json @ONLY)
  file(WRITE ${dir}/MANIFEST.MF "Quillmora-Build: ${build}\nQuillmora-Game: ${game}\n")
  file(GLOB_RECURSE res CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/mods/${name}/resources/*)
  set(stage ${dir}/stage)
  add_custom_command(OUTPUT ${QM_MODS_OUT}/${jar}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${QM_MODS_OUT}/${name}/classes ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/mods/${name}/resources ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${dir}/fabric.mod.json ${stage}/fabric.mod.json
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QM_MODS_OUT}/${jar}
    COMMAND ${Java_JAR_EXECUTABLE} cfm ${QM_MODS_OUT}/${jar} ${dir}/MANIFEST.MF -C ${stage} .
    DEPENDS ${QM_MODS_OUT}/${name}/classes.stamp ${res} ${dir}/fabric.mod.json ${dir}/MANIFEST.MF
    COMMENT "Packing ${jar}" VERBATIM)
  set(QM_MOD_JARS ${QM_MOD_JARS} ${QM_MODS_OUT}/${jar} PARENT_SCOPE)
  # What the jar check holds this jar to: its path and the Java release of its classes.
  get_property(java GLOBAL PROPERTY QM_MOD_${name}_JAVA)
  set(QM_MOD_JAR_CHECKS ${QM_MOD_JAR_CHECKS} ${QM_MODS_OUT}/${jar}=${java} PARENT_SCOPE)
endfunction()

# The badge serves 1.16 (run on Java 8) to 1.21.11: its classes, and the shared ones it uses, are
# Java 8. The clients serve 1.21 and 26.3 (Java 21); 17 is the newest release this JDK targets.
qm_mod_classes(badge com.quillmora.badge 8 COMMON Json Http Log Users SmallFile VARS "LOGNAME=QuillmoraBadge")
qm_mod_classes(master com.quillmora.master 17
  COMMON Json Http Log Users SmallFile Theme Config CrashGuard QmNet Cosmetics Texts ForcedOptions ChatTime HudBox
  VARS "LOGNAME=QuillmoraMaster" "CLASS=Config" "FILE=quillmoramaster.json" "MODKEY=modules"
       "CONFIGWARN=Could not read config, using defaults"
       "THEMEWARN=Could not read the launcher theme, using the default look" "NAMESPACE=quillmoramaster")
qm_mod_classes(master-legacy com.quillmora.legacy 17
  COMMON Json Http Log Users SmallFile Theme Config CrashGuard QmNet Cosmetics Texts ForcedOptions ChatTime HudBox
  VARS "LOGNAME=QuillmoraMasterLegacy" "CLASS=Cfg" "FILE=quillmoramaster-legacy.json" "MODKEY=mods"
       "CONFIGWARN=Could not read the config, using defaults" "THEMEWARN=Could not read the launcher theme"
       "NAMESPACE=quillmoramasterlegacy")

qm_mod_jar(badge old badge-old.jar 1.16.5)
qm_mod_jar(badge mid badge-mid.jar 1.19.4)
qm_mod_jar(badge new9 badge-new9.jar 1.21.9)
qm_mod_jar(badge new badge-new.jar 1.21.11)
qm_mod_jar(master-legacy 121 legacy-121.jar 1.21.1 RANGE ">=1.21 <=1.21.5")
qm_mod_jar(master-legacy 1216 legacy-1216.jar 1.21.8 RANGE ">=1.21.6 <=1.21.8")
qm_mod_jar(master-legacy 1219 legacy-1219.jar 1.21.9 RANGE ">=1.21.9 <=1.21.11")
qm_mod_jar(master master master.jar 26.3)
add_custom_target(qm_mod_jars DEPENDS ${QM_MOD_JARS})

# The mods' game-independent code is tested in a real JVM against the fake product web service
# (the test itself is added in tests/).
file(GLOB QM_MOD_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/java/com/quillmora/modtest/*.java)
set(QM_MOD_TEST_CLASSES ${QM_MODS_OUT}/tests/classes)
set(QM_MOD_CP ${QM_MODS_OUT}/badge/classes:${QM_MODS_OUT}/master/classes:${QM_MODS_OUT}/master-legacy/classes)
add_custom_command(OUTPUT ${QM_MODS_OUT}/tests/classes.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QM_MOD_TEST_CLASSES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_MOD_TEST_CLASSES}
  COMMAND ${Java_JAVAC_EXECUTABLE} --release 17 -encoding UTF-8 -nowarn -cp ${QM_MOD_CP} -d ${QM_MOD_TEST_CLASSES}
          ${QM_MOD_TEST_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${QM_MODS_OUT}/tests/classes.stamp
  DEPENDS ${QM_MOD_TEST_SOURCES} ${QM_MODS_OUT}/badge/classes.stamp ${QM_MODS_OUT}/master/classes.stamp
          ${QM_MODS_OUT}/master-legacy/classes.stamp
  COMMENT "Compiling the mods' tests" VERBATIM)
add_custom_target(qm_mod_tests ALL DEPENDS ${QM_MODS_OUT}/tests/classes.stamp ${QM_MOD_JARS})
