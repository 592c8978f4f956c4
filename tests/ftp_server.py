# A throwaway FTP server for the tests, on 127.0.0.1 at a port the system gives it: no other
# process can take that port between choosing and binding.
#
#   ftp_server.py FOLDER [CERT KEY]
#
# Serves FOLDER with write access for "user"/"pass"; with CERT and KEY it offers explicit TLS.
# Once listening it prints its port on a line of its own. Then each line "home FOLDER" read on
# stdin serves FOLDER to the log-ins that follow and is answered "ok", so that one server serves
# a fresh folder to every test and takes back every change below. With TLS, "refuse-tls" makes the
# server answer AUTH with an error from then on, as someone on the way would, "refuse-prot-p"
# keeps the log-in encrypted but refuses to encrypt the data connections, and "plain-passwords"
# answers how many passwords arrived outside TLS since the last "home". Without TLS the server
# plays the hosts a send meets: "perm LETTERS" gives the account pyftpdlib's permissions (no "f":
# no rename, no "d": no deletion), "discard-uploads" answers 226 to STOR and keeps nothing,
# "refuse-rename-over" refuses RNTO onto an existing file, "claim-renames" answers RNTO with 250
# and renames nothing, "quota-full" keeps an upload and answers it with 552, "odd-size" answers
# SIZE of a file with a number no file has, "slow-size N" answers every SIZE after N seconds as
# if the file were there ("size-questions" tells how many came since the last "home"),
# "silent-after-login" answers nothing after a log-in, and "trickle N" moves data at N bytes a
# second. It ends when stdin closes, that is when the test program ends.
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.WARNING)

FULL_PERMISSIONS = 'elradfmwMT'
fresh_state = {'refuse_tls': False, 'refuse_prot_p': False, 'plain_passwords': 0, 'discard_uploads': False,
               'refuse_rename_over': False, 'claim_renames': False, 'quota_full': False, 'odd_size': False,
               'slow_size': 0, 'size_questions': 0, 'silent_after_login': False}
state = dict(fresh_state)

users = DummyAuthorizer()
users.add_user('user', 'pass', sys.argv[1], perm=FULL_PERMISSIONS)

if len(sys.argv) > 3:
    from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler

    # pyftpdlib's data channel closes when the client starts the TLS handshake before the
    # transfer command, as libcurl does; the channel stays readable while that handshake runs.
    class DataChannel(TLS_DTPHandler):
        def readable(self):
            return self._ssl_accepting or super().readable()

    class Handler(TLS_FTPHandler):
        def ftp_AUTH(self, line):
            if state['refuse_tls']:
                self.respond('534 Request denied for policy reasons.')
            else:
                super().ftp_AUTH(line)

        def ftp_PASS(self, line):
            if not self._ssl_established:
                state['plain_passwords'] += 1
            super().ftp_PASS(line)

        def ftp_PROT(self, line):
            if state['refuse_prot_p'] and line.upper() == 'P':
                self.respond('534 Request denied for policy reasons.')
            else:
                super().ftp_PROT(line)

    Handler.certfile, Handler.keyfile = sys.argv[2], sys.argv[3]
    Handler.dtp_handler = DataChannel
else:
    from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler

    # Unthrottled until "trickle": then one byte at a time, so the data never stalls outright.
    class DataChannel(ThrottledDTPHandler):
        def __init__(self, sock, cmd_channel):
            if self.read_limit:
                self.ac_in_buffer_size = self.ac_out_buffer_size = 1
            super().__init__(sock, cmd_channel)

    class Handler(FTPHandler):
        def on_file_received(self, file):
            # After the 226: the client was told the file is there.
            if state['discard_uploads']:
                os.remove(file)

        # After the log-in (and the folder it lands in), nothing more is answered.
        def pre_process_command(self, line, cmd, arg):
            if state['silent_after_login'] and self.authenticated and cmd != 'PWD':
                return
            return super().pre_process_command(line, cmd, arg)

        def ftp_SIZE(self, path):
            state['size_questions'] += 1
            if state['slow_size']:
                def answer():
                    if not self._closed:
                        self.respond('213 1234')
                self.ioloop.call_later(state['slow_size'], answer)
            elif state['odd_size'] and os.path.isfile(path):
                self.respond('213 99999999999999999999999')
            else:
                return super().ftp_SIZE(path)

        def ftp_RNTO(self, path):
            if state['refuse_rename_over'] and os.path.exists(path):
                self._rnfr = None
                self.respond('550 File exists.')
            elif state['claim_renames'] and self._rnfr:
                self._rnfr = None
                self.respond('250 Renaming ok.')
            else:
                return super().ftp_RNTO(path)

    # The answer to a stored file, when the quota is full: the file stays, the reply says 552.
    class QuotaChannel(DataChannel):
        def close(self):
            if state['quota_full'] and self.receive and not self._closed and self.transfer_finished:
                self._resp = ('552 Exceeded storage allocation.', logging.info)
            super().close()

    DataChannel = QuotaChannel
    Handler.dtp_handler = DataChannel

Handler.authorizer = users
# A refused log-in is answered at once rather than after pyftpdlib's 3 s pause against guessing.
Handler.auth_failed_timeout = 0
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)


def commands():
    for line in sys.stdin:
        word, _, argument = line.rstrip('\n').partition(' ')
        if word == 'home' and os.path.isdir(argument):
            users.user_table['user']['home'] = os.path.realpath(argument)
            users.user_table['user']['perm'] = FULL_PERMISSIONS
            state.update(fresh_state)
            if not len(sys.argv) > 3:
                DataChannel.read_limit = DataChannel.write_limit = 0
            print('ok', flush=True)
        elif word in ('refuse-tls', 'refuse-prot-p', 'discard-uploads', 'refuse-rename-over', 'claim-renames',
                      'quota-full', 'odd-size', 'silent-after-login'):
            state[word.replace('-', '_')] = True
            print('ok', flush=True)
        elif word == 'slow-size' and argument.isdigit():
            state['slow_size'] = int(argument)
            print('ok', flush=True)
        elif word == 'size-questions':
            print(state['size_questions'], flush=True)
        elif word == 'perm' and all(c in FULL_PERMISSIONS for c in argument):
            users.user_table['user']['perm'] = argument
            print('ok', flush=True)
        elif word == 'trickle' and argument.isdigit() and not len(sys.argv) > 3:
            DataChannel.read_limit = DataChannel.write_limit = int(argument)
            print('ok', flush=True)
        elif word == 'plain-passwords':
            print(state['plain_passwords'], flush=True)
        else:
            print('refused: ' + line.rstrip('\n'), flush=True)
    os._exit(0)


threading.Thread(target=commands, daemon=True).start()
server.serve_forever(handle_exit=False)
