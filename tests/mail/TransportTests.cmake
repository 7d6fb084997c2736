# The transport tests: the real servers' state files, event recording, the server spool.
add_library(brevanto_mailtestsupport STATIC MailTestSupport.cpp MailTestSupport.h ServerState.h)
target_link_libraries(brevanto_mailtestsupport PUBLIC brevanto_core brevanto_testsupport Qt6::Test PRIVATE brevanto_warnings)
target_compile_definitions(brevanto_mailtestsupport PUBLIC BREVANTO_SERVER_STATE="${BREVANTO_SERVER_STATE}")
brevanto_add_test(tst_smtpreply SOURCES tst_smtpreply.cpp LIBS brevanto_core)
brevanto_add_test(tst_mxquery SOURCES tst_mxquery.cpp DnsReplyBuilder.h LIBS brevanto_mailtestsupport
                  FIXTURES server_dnsmasq TIMEOUT 60 WELL_KNOWN_PORTS)
brevanto_add_test(tst_smtp SOURCES tst_smtp.cpp LIBS brevanto_mailtestsupport
                  FIXTURES server_smtp server_dnsmasq TIMEOUT 120)
brevanto_add_test(tst_tls_pop3 SOURCES tst_tls_pop3.cpp LIBS brevanto_mailtestsupport
                  FIXTURES server_smtp server_dovecot TIMEOUT 120)
brevanto_add_test(tst_faults SOURCES tst_faults.cpp LIBS brevanto_mailtestsupport
                  FIXTURES server_smtp server_sink TIMEOUT 120)
brevanto_add_test(tst_attachmentnames SOURCES tst_attachmentnames.cpp LIBS brevanto_mailtestsupport)
brevanto_add_test(tst_umlautdomain SOURCES tst_umlautdomain.cpp LIBS brevanto_mailtestsupport
                  FIXTURES server_smtp TIMEOUT 60)
brevanto_add_test(tst_trust_store SOURCES tst_trust_store.cpp LIBS brevanto_mailtestsupport brevanto_ui
                  FIXTURES server_trusted TIMEOUT 120)
brevanto_add_test(tst_htmlmail SOURCES tst_htmlmail.cpp LIBS brevanto_mailtestsupport
                  FIXTURES server_smtp TIMEOUT 120)
brevanto_add_test(tst_spamscore SOURCES tst_spamscore.cpp LIBS brevanto_mailtestsupport
                  FIXTURES server_smtp TIMEOUT 300)
# Tokens must never reach a test's output: a printed one fails the test.
brevanto_add_test(tst_oauth SOURCES tst_oauth.cpp LIBS brevanto_mailtestsupport FIXTURES server_oauth TIMEOUT 180)
set_tests_properties(tst_oauth PROPERTIES FAIL_REGULAR_EXPRESSION "(at|rt)-[A-Za-z0-9_-]{20}")
brevanto_add_test(tst_oauth_page SOURCES tst_oauth_page.cpp LIBS brevanto_mailtestsupport brevanto_ui
                  FIXTURES server_oauth TIMEOUT 120)
set_tests_properties(tst_oauth_page PROPERTIES FAIL_REGULAR_EXPRESSION "(at|rt)-[A-Za-z0-9_-]{20}")
