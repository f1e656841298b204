# Makes the source tarball of a release from the committed tree, with git archive, so that it
# holds exactly the files under version control, whatever else lies in the checkout (builds,
# tallysets, data). Run by the target package_source.
# Usage: cmake -DSOURCE_DIR=... -DPREFIX=zendrel-VERSION -DOUTPUT=.../zendrel-VERSION.tar.gz -P source-package.cmake
find_program(GIT git)
if(NOT GIT)
    message(FATAL_ERROR "package_source needs git (apt-get install git)")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE not_a_checkout ERROR_QUIET)
file(REAL_PATH "${SOURCE_DIR}" source)
if(NOT not_a_checkout)
    file(REAL_PATH "${top}" top)
endif()
if(not_a_checkout OR NOT top STREQUAL source)
    message(FATAL_ERROR "package_source makes the tarball from a git checkout of zendrel; "
                        "${SOURCE_DIR} is not one")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes)
if(changes)
    message(WARNING "changes not yet committed are not in the tarball:\n${changes}")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar.gz --prefix=${PREFIX}/
                        -o ${OUTPUT} HEAD
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "git archive could not write ${OUTPUT}")
endif()
message(STATUS "Source tarball: ${OUTPUT}")
