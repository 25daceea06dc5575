# Lists and signs the sample update site's manifest (cmake -P). The files it
# lists are copied into the site, the manifest gives each one's SHA-256 and
# size, and minisign signs it with a demonstration key pair made once in the
# build tree. The public key goes to <bin>/trusted-keys so that the program
# built here accepts the sample server's updates; it is for this build tree
# only and is never installed. The manifest is published for the version
# document at ORIGIN only, its version is the time it was made, it expires a
# year later (build again to publish it afresh), and it offers the program
# version NEWER at DOWNLOAD_PAGE to older ones. Variables: MINISIGN, KEY_DIR,
# TRUSTED_KEYS, SITE (the site's output folder), DATA (the data folder), FILES
# (the site's own files folder), ORIGIN, NEWER, DOWNLOAD_PAGE.

set(public_key ${KEY_DIR}/demo.pub)
set(secret_key ${KEY_DIR}/demo.key)
if(NOT EXISTS ${secret_key})
  file(MAKE_DIRECTORY ${KEY_DIR})
  execute_process(COMMAND ${MINISIGN} -G -W -p ${public_key} -s ${secret_key}
    RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE problem)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "minisign could not make the demonstration key pair: ${problem}")
  endif()
endif()
file(COPY ${public_key} DESTINATION ${TRUSTED_KEYS})

# local name in the data folder, file served
set(entries
  "control/base.config.xml|${DATA}/control/base.config.xml"
  "pages/news.htm|${FILES}/news.htm")

string(TIMESTAMP version "%s" UTC)
math(EXPR expiry "${version} + 365 * 24 * 3600")
execute_process(COMMAND date -u -d @${expiry} +%Y-%m-%dT%H:%M:%SZ
  OUTPUT_VARIABLE expires OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dated)
if(NOT dated EQUAL 0)
  message(FATAL_ERROR "date could not write the sample manifest's expiry")
endif()

set(manifest "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<manifest>\n")
string(APPEND manifest "  <version>${version}</version>\n  <expires>${expires}</expires>\n"
  "  <origin>${ORIGIN}</origin>\n"
  "  <program><number>${NEWER}</number><url>${DOWNLOAD_PAGE}</url><policy>optional</policy></program>\n")
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 local)
  list(GET parts 1 source)
  get_filename_component(name ${source} NAME)
  file(COPY ${source} DESTINATION ${SITE}/files)
  file(SHA256 ${source} hash)
  file(SIZE ${source} size)
  string(APPEND manifest "  <file><url>files/${name}</url><local>${local}</local>"
    "<sha256>${hash}</sha256><size>${size}</size></file>\n")
endforeach()
string(APPEND manifest "</manifest>\n")
file(WRITE ${SITE}/manifest.xml "${manifest}")

execute_process(COMMAND ${MINISIGN} -S -s ${secret_key} -m ${SITE}/manifest.xml -t "Quorva sample update"
  RESULT_VARIABLE signed OUTPUT_QUIET ERROR_VARIABLE problem)
if(NOT signed EQUAL 0)
  message(FATAL_ERROR "minisign could not sign the sample manifest: ${problem}")
endif()
