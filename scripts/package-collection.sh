#!/bin/sh
# The Ansible collection's tarball for other controllers
# (marvox-remote-VERSION.tar.gz, for `ansible-galaxy collection install`),
# made with ansible-galaxy from the collection a build assembled.
#   package-collection.sh BUILD-FOLDER OUTPUT-FOLDER
set -eu
[ $# = 2 ] || { echo "usage: package-collection.sh BUILD-FOLDER OUTPUT-FOLDER" >&2; exit 2; }
mkdir -p "$2"
ansible-galaxy collection build --force --output-path "$2" "$1/ansible/ansible_collections/marvox/remote"
